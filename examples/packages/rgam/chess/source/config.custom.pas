// The board: its squares hold the pieces and its status the rest of the position. Only the
// serving side writes it; a participant proposes a move and the serving side plays it.
ChessData := addBoardExData('chess');
ChessBoard := self.addglobalparam('board', cpExData, ChessData, false).Obj;
// The board's status beside it in the room's data.
ChessData.registerParams;
// The moves played, oldest first: the engine records each move it plays there, and its search
// reads them so that the computer does not go round in circles (a chase of a lone king would end
// in a threefold repetition). The room's data carries them, so a resumed save keeps them too.
ChessHistory := self.addglobalparam('history', cpDynArr, []);
ChessHistory.OnChangeQuery := @ChessHistoryQuery;
ChessEngine := ChessBoard.chessGameEngine(chess_kind_traditional, ChessHistory);
// A move proposed by the player whose turn it is, as a text such as e2e4 or e7e8q.
ChessMove := self.addglobalparam('move', cpStr, '');
// The player whose turn it is proposes a move; the serving side's referee replaces this query.
ChessMove.OnChangeQuery := @ChessProposalQuery;
// The last move the serving side played, for every window to tell; empty before the first.
ChessLast := self.addglobalparam('lastmove', cpStr, '');
ChessLast.OnChangeQuery := @ChessHistoryQuery;
