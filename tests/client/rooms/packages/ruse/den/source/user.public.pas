// What every user of the room shows the others: a mood.
self.addglobalparam('mood', cpStr, 'calm');
