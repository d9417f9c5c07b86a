// The running room: the chat's history, the line to type in and its buttons, and Escape that
// leaves the room.
self.addChatPanel('chat');
self.Menu.addItem('close', 'esc', true).onClick := procedure(sender) begin self.close(); end;
