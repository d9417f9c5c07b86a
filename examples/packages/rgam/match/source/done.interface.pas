// A participant's window builds its view here (a development room's test client hears no start
// of the game otherwise); the serving window builds it when the game starts.
CardsViewBuilt := false;
if room.isStart and not room.isServer then
  CardsView();
