-- Sign-in for the client's tests: SASL PLAIN whose authentication id is "login@host" (no
-- nodeprep of the whole id) and whose password is the client's derived password followed by
-- "/" and the stream id. The derivation is checked here on its own, from the test's keys.
local hashes = require "util.hashes";

local keys = module:get_option("qevtest_keys", {});            -- login -> key number
local guest = module:get_option_string("qevtest_guest", "70001112233");
local guest_resources = module:get_option_set("qevtest_guest_resources", {});
-- The device number a password must carry; "*" takes any, as a client as it ships has its own.
local device = module:get_option_string("qevtest_device", "0");
local salt = module:get_option_string("qevtest_salt", "");
-- Accounts a running test service adds or changes (first sign-ins get keys while Prosody runs):
-- "login=key" lines, read on every look-up; key 0 is an account that has no key yet and may sign
-- in only as the guest with its number as resource.
local accounts_file = module:get_option_string("qevtest_accounts_file", nil);
-- With the code step: "login=code" lines of the codes phoned and not used yet. A number signs in
-- as the guest with itself as resource (the service phones it then), signs in with its code in
-- place of a key, and the guest without a number ("lib") is refused: that refusal is what turns
-- the client to the code step.
local codes_file = module:get_option_string("qevtest_codes_file", nil);

-- The value of `login` in a file of "login=number" lines; nil when none.
local function file_value(path, login)
	if not path then return nil; end
	local file = io.open(path, "r");
	if not file then return nil; end
	local found;
	for line in file:lines() do
		local name, value = line:match("^(%d+)=(%d+)$");
		if name == login then found = value; break; end
	end
	file:close();
	return found;
end

local function file_key(login) return file_value(accounts_file, login); end
local function pending_code(login) return file_value(codes_file, login); end

-- The key of an account as text; nil for none.
local function key_of(login)
	if keys[login] ~= nil then return tostring(keys[login]); end
	local key = file_key(login);
	if key ~= nil and key ~= "0" then return key; end
	return nil;
end

local function derived_ok(login, password)
	local os_tag, dev, third, hash = password:match("^(%w+)/(%d+)/([^/]+)/(%x+)$");
	if os_tag ~= "wind" or (device ~= "*" and dev ~= device) then return false; end
	if login == guest and codes_file then
		if third == "0" or not third:match("^%d+$") then return false; end
	elseif login == guest then
		if third ~= "0" and not guest_resources:contains(third) and file_key(third) == nil then
			return false;
		end
	elseif key_of(login) ~= third then
		local code = pending_code(login);
		-- The client sends the code as a number: "0042" comes as 42.
		if code == nil or tonumber(code) ~= tonumber(third) then return false; end
	end
	local wanted = hashes.sha1(os_tag.."/"..dev.."/"..third.."/"..login..salt, true):upper();
	return hash == wanted;
end

local handler = {};
handler.__index = handler;
function handler:mechanisms() return { PLAIN = true }; end
function handler:select(mechanism)
	if mechanism ~= "PLAIN" then return false; end
	self.selected = mechanism;
	return true;
end
function handler:clean_clone() return setmetatable({ session = self.session }, handler); end
function handler:process(message)
	if not message then return "challenge", ""; end
	local _, authc, password = message:match("^([^%z]*)%z([^%z]+)%z([^%z]+)$");
	local login, host = (authc or ""):match("^([^@]+)@(.+)$");
	if not login or host ~= module.host then return "failure", "not-authorized"; end
	local derived, sid = password:match("^(.*)/([^/]+)$");
	if not derived or sid ~= self.session.streamid or not derived_ok(login, derived) then
		return "failure", "not-authorized";
	end
	self.username = login;
	return "success";
end

local provider = {};
function provider.test_password() return nil, "not supported"; end
function provider.get_password() return nil, "not supported"; end
function provider.set_password() return nil, "not supported"; end
function provider.user_exists(login)
	return login == guest or key_of(login) ~= nil or file_key(login) ~= nil
		or pending_code(login) ~= nil;
end
function provider.users() return next, keys, nil; end
function provider.create_user() return nil, "not supported"; end
function provider.delete_user() return nil, "not supported"; end
function provider.get_sasl_handler(session) return setmetatable({ session = session }, handler); end

module:provides("auth", provider);
