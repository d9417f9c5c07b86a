// The standard session of the simulated service: what a well-behaved server says to the client,
// stanza by stanza. The client ends each stanza with CR LF, which is how stanzas are told apart
// here.
#include "sim/service/sim_service.h"

#include <pugixml.hpp>
#include <regex>

namespace qev::sim {

namespace {

// Plays the server's half of an XMPP session over a PeerConnection. The opening is a fixed
// sequence: stream header, STARTTLS, the TLS handshake, PLAIN, then the offer to bind, with the
// client opening a new stream after the handshake and again after the sign-in. From there a loop
// reads one stanza at a time and picks the reply by a piece of text found in it. Hooks in the
// behaviour decide whether the sign-in passes and what requests get back.
std::string Attribute(const std::string& stanza, const char* name) {
  std::smatch found;
  std::regex pattern(std::string(name) + "=\"([^\"]*)\"");
  return std::regex_search(stanza, found, pattern) ? found[1].str() : std::string();
}

// Collects six bits for each character and emits a byte whenever eight are there. "TWE=" gives
// "Ma": T and W make 12 bits, so M goes out and 4 stay; E makes 10, so a goes out and the last 2
// are dropped. Characters outside the alphabet, the padding included, are skipped.
std::string Base64Decode(std::string_view text) {
  static const std::string Alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    size_t value = Alphabet.find(c);
    if (value == std::string::npos) {
      continue;
    }
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::string ElementText(const std::string& stanza, const char* name) {
  pugi::xml_document document;
  document.load_buffer(stanza.data(), stanza.size());
  // Looks only at direct children of the stanza's root element. Parsing has already turned
  // entities back into characters, and a missing child gives an empty text.
  pugi::xml_node node = document.first_child().child(name);
  return node.text().get();
}

} // namespace

// Quotes stay as they are, so the result fits element text but not an attribute value.
std::string EscapeText(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

void ServeXmppSession(PeerConnection& client, const ServiceBehaviour& behaviour) {
  const std::string header = "<stream:stream from='" + behaviour.Domain +
                             "' id='sim1' xmlns='jabber:client' "
                             "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>";
  if (client.ReadUntil("version=\"1.0\">\r\n").empty()) {
    return;
  }
  client.Send(header + "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'>"
                       "<required/></starttls></stream:features>");
  client.ReadUntil("/>\r\n");
  client.Send("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>" + behaviour.AfterProceed);
  if (!client.StartTls(behaviour.Tls)) {
    return;
  }
  client.ReadUntil("version=\"1.0\">\r\n");
  client.Send(header + "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                       "<mechanism>PLAIN</mechanism></mechanisms></stream:features>");
  std::string auth = client.ReadUntil("</auth>\r\n");
  // The payload lies between the end of the opening tag and the closing tag. If the read failed,
  // auth is empty, neither is found, and the sign-in is refused without asking CheckAuth.
  size_t open = auth.find('>');
  size_t close = auth.rfind("</auth>");
  if (open == std::string::npos || close == std::string::npos ||
      !behaviour.CheckAuth(Base64Decode(auth.substr(open + 1, close - open - 1)))) {
    client.Send("<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><not-authorized/></failure>");
    return;
  }
  client.Send("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
  client.ReadUntil("version=\"1.0\">\r\n");
  client.Send(
      header +
      "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>");
  bool signedIn = false;
  for (;;) {
    std::string stanza = client.ReadUntil("\r\n");
    // Empty also after a read time-out, so a client that stays silent that long ends the session
    // too.
    if (stanza.empty() || stanza.starts_with("</stream:stream>")) {
      return;
    }
    // ReadUntil returns the marker as well; this drops the CR LF.
    stanza.resize(stanza.size() - 2);
    std::string id = Attribute(stanza, "id");
    std::string result = "<iq type='result' from='" + behaviour.Domain + "' id='" + id + "'";
    // The first text that matches anywhere in the stanza wins, so the order of these branches
    // matters when one is added.
    if (stanza.find("<bind") != std::string::npos) {
      client.Send(result + "><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>me@" +
                  behaviour.Domain + "/lib</jid></bind></iq>");
    } else if (stanza.find("disco#info") != std::string::npos) {
      client.Send(result + "><query xmlns='http://jabber.org/protocol/disco#info'>"
                           "<feature var='urn:xmpp:ping'/></query></iq>");
    } else if (stanza.find("disco#items") != std::string::npos) {
      client.Send(result + "><query xmlns='http://jabber.org/protocol/disco#items'/></iq>");
    } else if (stanza.find("<blocklist") != std::string::npos) {
      client.Send(result + "><blocklist xmlns='urn:xmpp:blocking'/></iq>");
    } else if (stanza.find("jabber:iq:roster") != std::string::npos) {
      client.Send(result + "><query xmlns='jabber:iq:roster'/></iq>");
      if (!signedIn && behaviour.AfterSignIn) {
        // Set before the hook runs; a later roster request gets its reply but does not run the
        // hook again.
        signedIn = true;
        behaviour.AfterSignIn(client);
      }
    } else if (stanza.find("<reqts") != std::string::npos && behaviour.OnRequest) {
      // The hook sends any reply itself, using the id; nothing is sent or escaped for it here.
      behaviour.OnRequest(client, id, ElementText(stanza, "reqts"));
    } else if (stanza.find("<reqts") != std::string::npos) {
      std::string reply = behaviour.Answer(ElementText(stanza, "reqts"));
      if (!reply.empty()) {
        client.Send(result + "><reqts xmlns='urn:xmpp:reqts'>" + EscapeText(reply) +
                    "</reqts></iq>");
      }
    } else if (stanza.starts_with("<iq") && !id.empty()) {
      // Any other IQ with an id, a ping for one, gets an empty result. Stanzas such as presence
      // get no answer.
      client.Send(result + "/>");
    }
  }
}

} // namespace qev::sim
