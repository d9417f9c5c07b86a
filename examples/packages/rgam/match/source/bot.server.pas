result := CardsBot(bot, ok);
