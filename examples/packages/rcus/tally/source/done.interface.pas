// The running room: the button that counts, the manager's menu item that starts over, the one
// that leaves the room (Escape), and the tally told as it stands.
TallyView();
