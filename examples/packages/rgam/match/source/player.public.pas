// Each player's hand, whose faces only its player sees.
self.addglobalparam('cards', cpExData, CardsPack, true);
