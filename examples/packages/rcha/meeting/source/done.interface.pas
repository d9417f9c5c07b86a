// The running room: the chat's history, the line to type in and its buttons.
self.addChatPanel('chat');
