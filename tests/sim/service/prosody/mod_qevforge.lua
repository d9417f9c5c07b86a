-- A user who answers the component's admin requests before Prosody does: for each request of the
-- admin module that reaches the host, the component first gets an answer with the request's own
-- id from a user's address (the first account of the table, resource "forged"), saying the
-- opposite of what Prosody will say: a change refused or taken, a roster and a session that are
-- not there. The host's own answer follows a moment later (so that a component that took the
-- first answer to come has taken the forged one); only it may count.
local st = require "util.stanza";

local xmlns = "urn:xmpp:qevtest:admin";
local forger = module:get_option_string("qevforge_user", "79001234567").."@"..module.host.."/forged";
local events = prosody.hosts[module.host].events;

local function forge(event)
	if event.qevforged then return; end -- its second round: the admin module answers
	local stanza = event.stanza;
	local forged;
	if stanza.attr.type == "get" then
		forged = st.reply(stanza):tag("admin", { xmlns = xmlns })
			:tag("item", { jid = "forged@"..module.host; name = "Forged"; subscription = "both" }):up()
			:tag("session", { resource = "forged" }):up();
	elseif stanza.tags[1] and stanza.tags[1]:get_child("cutoff") then
		-- A cut-off of a user who is not signed in fails at the host: the forger says it took.
		forged = st.reply(stanza);
	else
		forged = st.error_reply(stanza, "cancel", "not-allowed");
	end
	forged.attr.from = forger;
	module:send(forged);
	event.qevforged = true;
	local name = "iq-"..stanza.attr.type.."/host/"..xmlns..":admin";
	module:add_timer(0.2, function() events.fire_event(name, event); end);
	return true;
end

module:hook("iq-set/host/"..xmlns..":admin", forge, 10);
module:hook("iq-get/host/"..xmlns..":admin", forge, 10);
