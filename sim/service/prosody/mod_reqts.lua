-- Hands the client's "urn:xmpp:reqts" IQs to the host on to the test's external component,
-- which answers the client. The client takes replies and pushes only from the service's own
-- address (the host), so what the component sends to a client goes out under the host's name.
local component = module:get_option_string("qevtest_component", "reqts."..module.host);

local function forward(event)
	local stanza = event.stanza;
	stanza.attr.to = component;
	module:send(stanza);
	return true;
end

module:hook("iq-get/host/urn:xmpp:reqts:reqts", forward);
module:hook("iq-set/host/urn:xmpp:reqts:reqts", forward);

-- Runs before delivery to the client's session; returns nothing, so delivery goes on. The
-- server's error for a request the component could not take (not connected) is the service's
-- answer too, as a server that is the service's own address gives it.
local function as_host(event)
	local stanza = event.stanza;
	if stanza.attr.from == component and
		(stanza:get_child("reqts", "urn:xmpp:reqts") or stanza.attr.type == "error") then
		stanza.attr.from = module.host;
	end
end

module:hook("iq/full", as_host, 100);
module:hook("iq/bare", as_host, 100);
