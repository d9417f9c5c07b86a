-- Lets the test service's external component change and read what Prosody keeps of its users:
-- roster items (saved and pushed to the user's online sessions, with presence probes so that
-- new friends see each other at once) and blocking lists. Only the component may use it.
--
-- <iq type='set' to='host'><admin xmlns='urn:xmpp:qevtest:admin'>
--   <roster user='79001234567' jid='79007654321@host' name='Nick' subscription='both'/>
--   <roster user='...' jid='...' subscription='remove'/>
--   <block user='...' jid='...'/>  <unblock user='...' jid='...'/>
--   <cutoff user='...'/>  every session of the user loses its connection, as in a network drop
-- </admin></iq>
-- <iq type='get' to='host'><admin xmlns='urn:xmpp:qevtest:admin'><query user='...'/></admin></iq>
--   gives <item jid name subscription/>, <blocked jid/> and <session resource/> children.
--
-- When the last session of a user ends (signed out, dropped, or replaced by a new sign-in of
-- the same address), the component hears of it, so that the rooms let the user go: <message to='component'><ended xmlns='urn:xmpp:qevtest:admin'
-- user='...' jid='user@host/resource'/></message>. A user with another session left stays. A
-- session that said it was unavailable before it ended (a client that quits signs off so) is
-- marked signedoff='1': the user left on purpose, and the rooms need not keep its places.
local rostermanager = require "core.rostermanager";
local st = require "util.stanza";
local jid_prep = require "util.jid".prep;

local component = module:get_option_string("qevtest_component", "reqts."..module.host);
local blocklists = module:open_store("blocklist");
local host_sessions = prosody.hosts[module.host].sessions;
local xmlns = "urn:xmpp:qevtest:admin";

local function from_component(stanza)
	return stanza.attr.from == component;
end

local function set_roster(user, jid, name, subscription)
	local roster = rostermanager.load_roster(user, module.host);
	if not roster then return false; end
	if subscription == "remove" then
		roster[jid] = nil;
	else
		roster[jid] = { subscription = subscription; name = name; groups = {} };
	end
	if not rostermanager.save_roster(user, module.host, roster, jid) then return false; end
	rostermanager.roster_push(user, module.host, jid);
	if subscription == "both" or subscription == "to" then
		module:send(st.presence({ type = "probe"; from = user.."@"..module.host; to = jid }));
	end
	return true;
end

-- Blocking goes through the blocking module's own handler, as if the user's client had asked,
-- so that its cache, the presence it withholds and the pushes to the user's sessions stay right.
-- A user without a session has no cache to keep: the list is written to its store.
local function set_block(user, jid, blocking)
	local action = blocking and "block" or "unblock";
	local online = host_sessions[user];
	if online then
		local origin = {
			username = user; host = module.host; type = "c2s";
			full_jid = user.."@"..module.host.."/qevadmin";
			send = function() return true; end;
		};
		local request = st.iq({ type = "set"; id = "qevadmin"; to = user.."@"..module.host })
			:tag(action, { xmlns = "urn:xmpp:blocking" }):tag("item", { jid = jid }):up():up();
		return module:fire_event("iq-set/self/urn:xmpp:blocking:"..action,
			{ origin = origin; stanza = request }) ~= nil;
	end
	local list = blocklists:get(user) or { [false] = { created = os.time() } };
	list[jid] = blocking and os.time() or nil;
	return blocklists:set(user, list) and true or false;
end

-- The connection goes without a word to the client, as a network drop takes it: no stream
-- end, no error. Prosody ends the session at once.
local function cut_off(user)
	local online = host_sessions[user];
	if not online then return false; end
	local connections = {};
	for _, session in pairs(online.sessions) do
		if session.conn then connections[#connections + 1] = session.conn; end
	end
	for _, conn in ipairs(connections) do conn:close(); end
	return #connections > 0;
end

-- A session's own broadcast presence (no addressee) of type "unavailable": its user signs off.
-- A session that ends while still available is given such a presence by the server as it goes
-- (a dropped connection among them): that one says nothing of the user, so it is not counted.
module:hook("pre-resource-unbind", function(event)
	event.session.qevtest_unbinding = true;
end, 1000);

module:hook("pre-presence/bare", function(event)
	local origin, stanza = event.origin, event.stanza;
	if event.to_self and origin.type == "c2s" and stanza.attr.to == nil
		and not origin.qevtest_unbinding then
		origin.qevtest_signed_off = stanza.attr.type == "unavailable" or nil;
	end
end, 1000);

module:hook("resource-unbind", function(event)
	local session = event.session;
	if not session.username or host_sessions[session.username] then return; end
	module:send(st.message({ from = module.host; to = component })
		:tag("ended", { xmlns = xmlns; user = session.username; jid = session.full_jid;
			signedoff = session.qevtest_signed_off and "1" or nil }));
end);

module:hook("iq-set/host/"..xmlns..":admin", function(event)
	local origin, stanza = event.origin, event.stanza;
	if not from_component(stanza) then
		origin.send(st.error_reply(stanza, "auth", "forbidden"));
		return true;
	end
	local ok = true;
	for change in stanza.tags[1]:childtags() do
		local user, jid = change.attr.user, jid_prep(change.attr.jid);
		if change.name == "cutoff" then
			ok = user ~= nil and cut_off(user) and ok;
		elseif not user or not jid then
			ok = false;
		elseif change.name == "roster" then
			ok = set_roster(user, jid, change.attr.name, change.attr.subscription or "both") and ok;
		elseif change.name == "block" or change.name == "unblock" then
			ok = set_block(user, jid, change.name == "block") and ok;
		end
	end
	if ok then
		origin.send(st.reply(stanza));
	else
		origin.send(st.error_reply(stanza, "modify", "bad-request"));
	end
	return true;
end);

module:hook("iq-get/host/"..xmlns..":admin", function(event)
	local origin, stanza = event.origin, event.stanza;
	local query = stanza.tags[1]:get_child("query");
	if not from_component(stanza) or not query or not query.attr.user then
		origin.send(st.error_reply(stanza, "modify", "bad-request"));
		return true;
	end
	local user = query.attr.user;
	local reply = st.reply(stanza):tag("admin", { xmlns = xmlns });
	local roster = rostermanager.load_roster(user, module.host) or {};
	for jid, item in pairs(roster) do
		if jid then
			reply:tag("item", { jid = jid; name = item.name; subscription = item.subscription }):up();
		end
	end
	for jid in pairs(blocklists:get(user) or {}) do
		if jid then reply:tag("blocked", { jid = jid }):up(); end
	end
	for resource in pairs(host_sessions[user] and host_sessions[user].sessions or {}) do
		reply:tag("session", { resource = resource }):up();
	end
	origin.send(reply);
	return true;
end);
