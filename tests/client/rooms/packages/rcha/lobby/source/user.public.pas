// Every user of the room has a chat switch the others see.
self.addglobalparam('chat', cpBool, true);
