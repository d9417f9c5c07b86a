result := ChessEngine.checkmove(room.c__.move);
