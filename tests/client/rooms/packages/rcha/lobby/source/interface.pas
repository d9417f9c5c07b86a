// The chat: the history, the edit and the buttons.
self.addChatPanel('chat');
