// The running room: the chat's history, edit and buttons.
self.addChatPanel('chat');
