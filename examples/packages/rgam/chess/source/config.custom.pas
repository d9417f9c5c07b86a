// The board: its squares hold the pieces and its status the rest of the position. Only the
// serving side writes it; a participant proposes a move and the serving side plays it.
ChessData := addBoardExData('chess');
ChessBoard := self.addglobalparam('board', cpExData, ChessData, false).Obj;
// The board's status beside it in the room's data.
ChessData.registerParams;
ChessEngine := ChessBoard.chessGameEngine(chess_kind_traditional);
// A move proposed by the player whose turn it is, as a text such as e2e4 or e7e8q.
ChessMove := self.addglobalparam('move', cpStr, '');
// The player whose turn it is proposes a move; the serving side's referee replaces this query.
ChessMove.OnChangeQuery := @ChessProposalQuery;
