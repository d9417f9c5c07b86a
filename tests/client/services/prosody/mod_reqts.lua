-- Hands the client's "urn:xmpp:reqts" IQs to the host on to the test's external component,
-- which answers the client directly.
local component = module:get_option_string("qevtest_component", "reqts."..module.host);

local function forward(event)
	local stanza = event.stanza;
	stanza.attr.to = component;
	module:send(stanza);
	return true;
end

module:hook("iq-get/host/urn:xmpp:reqts:reqts", forward);
module:hook("iq-set/host/urn:xmpp:reqts:reqts", forward);
