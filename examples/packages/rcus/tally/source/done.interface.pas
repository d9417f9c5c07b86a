// The running room: the button that counts, the manager's menu item that starts over, and the
// tally told as it stands.
TallyView();
