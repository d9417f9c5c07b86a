// Every user of the room has a chat switch the others see.
self.addglobalparam('chat', cpBool, true);
// The number of the user's last step, so that whoever hears it can tell steps lost or swapped.
self.addglobalparam('seq', cpInt, 0);
