-- Ends this server with the program that started it, however that program ended (killed too):
-- the server's standard output is a pipe that program reads, and once nobody reads it any more
-- the kernel says so on the pipe. A test server left behind would hold its ports and folders, and
-- a game's users would go on talking to a service that is gone.
module:set_global();

local server = require "net.server";

local watcher;
local ok, err = pcall(function ()
	watcher = server.watchfd(1, function ()
		watcher:close();
		module:log("warn", "The program that started this server has ended: stopping");
		prosody.main_thread:run(function ()
			prosody.shutdown("the program that started this server has ended");
		end);
	end);
end);
if not ok then
	-- Standard output is no pipe (a terminal, a file): nobody to outlive.
	module:log("warn", "Not watching the program that started this server: %s", tostring(err));
end
