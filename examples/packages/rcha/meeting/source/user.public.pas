// Every user of the room has a chat switch the others see (Ctrl+F5 turns it over).
self.addglobalparam('chat', cpBool, true);
