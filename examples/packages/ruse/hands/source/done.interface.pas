// The running room: the button that raises and lowers my hand, the menu item that tells whose
// hands are up, the one that leaves the room (Escape), and the hands told as they stand.
HandsView();
