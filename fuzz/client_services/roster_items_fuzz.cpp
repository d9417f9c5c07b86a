// Roster, blocking and presence stanzas from the server, with any content: the connection takes
// them into its roster without crashing, and the roster's index and list stay in step.
#include "client/services/xmpp.h"
#include "fuzz/fuzz_target.h"

#include <cstdint>
#include <string>

namespace roster_items_fuzz {

QEV_FUZZ_TARGET(fuzz_client_roster_items, const uint8_t* data, size_t size) {
  qev::client::TXmppSetup setup;
  qev::client::TXmpp xmpp(std::move(setup));
  xmpp.JabberID = "me@qevar.example";
  // The session must stand for roster pushes to count.
  xmpp.ParseBuffer("<iq type='result' id='session'/>");
  std::string stanzas(reinterpret_cast<const char*>(data), size);
  xmpp.ParseBuffer("<iq type='set' id='r'><query xmlns='jabber:iq:roster'>" + stanzas +
                   "</query></iq>");
  xmpp.ParseBuffer("<iq type='set' id='b'><block xmlns='urn:xmpp:blocking'>" + stanzas +
                   "</block></iq>");
  xmpp.ParseBuffer(stanzas);
  qev::client::TRosterList& roster = xmpp.RosterList();
  for (int i = 0; i < roster.Count(); ++i) {
    qev::client::TRoster* item = roster.pgetRoster(i);
    if (roster.Find(item->JID()) != item) {
      __builtin_trap();
    }
  }
  return 0;
}

} // namespace roster_items_fuzz
