// What every window of the room knows: the board, its engine, the move parameter, the status
// codes, and a move made by clicking its two squares.
var ChessData: TBoardExData;
    ChessBoard: TBoardExDataItem;
    ChessEngine: TChessGameEngine;
    ChessMove: TConfigParam;
    ChessLast: TConfigParam;
    ChessHistory: TConfigParam;
    ChessPanel: TObject;
    ChessFrom: TSquare;
    ChessViewBuilt: boolean;

const ChessWhiteMoves = 1;
      ChessBlackMoves = 2;
      ChessWhiteInCheck = 3;
      ChessBlackInCheck = 4;
      ChessCheckmate = 5;
      ChessStalemate = 6;
      // Polls of a running search before the bot gives up its turn for now.
      ChessMaxPolls = 100000000;
      // How long a word to the player (a piece picked up, a refusal) stays on the status bar before
      // the game's status comes back, unspoken.
      ChessToldMs = 3000;

function ChessStatusKey(status: int64): string;
begin
  if status = ChessWhiteMoves then
    result := 'chess_white_moves'
  else if status = ChessBlackMoves then
    result := 'chess_black_moves'
  else if status = ChessWhiteInCheck then
    result := 'chess_white_in_check'
  else if status = ChessBlackInCheck then
    result := 'chess_black_in_check'
  else if status = ChessCheckmate then
    result := 'chess_checkmate'
  else if status = ChessStalemate then
    result := 'chess_stalemate'
  else
    result := '';
end;

// The colour the window's player plays ("You play white"): the first seat has white. Empty for a
// window that only watches.
function ChessColourText(): string;
var me: TPlayer;
begin
  result := '';
  me := room.myPlayer;
  if me = nil then
    exit;
  if me.realIndex = 0 then
    result := Format(Lang.Get('chess_you_play'), [Lang.Get('white')])
  else
    result := Format(Lang.Get('chess_you_play'), [Lang.Get('black')]);
end;

// Whose turn it is after a status that names the side to move, as its player hears it ("Your
// turn") and as the others do ("Alice's turn"): white sits at the first seat. Empty once the game
// is over or before the side has a player. The side's colour alone did not tell a player that
// the move was now his.
function ChessTurnText(status: int64): string;
var player: TPlayer;
begin
  result := '';
  if (status = ChessWhiteMoves) or (status = ChessWhiteInCheck) then
    player := room.PlayerByRealIndex(0)
  else if (status = ChessBlackMoves) or (status = ChessBlackInCheck) then
    player := room.PlayerByRealIndex(1)
  else
    exit;
  if (player = nil) or room.isOver then
    exit;
  if player.isme then
    result := Lang.Get('i_turn')
  else
    result := Format(Lang.Get('user_turn'), [player.Name]);
end;

// What every player is told of the game: before the first move the colour the player plays, then
// the last move, the piece as it stands now with the square it came from and the one it went to
// ("white pawn from E2 to E4"), then whose move it is ("Black to move") and whose turn that is.
function ChessStatusText(status: int64): string;
var src, dst: TSquare;
    promotion: integer;
    move, colour, turn: string;
begin
  result := ChessStatusKey(status);
  move := custom.lastmove;
  if result = '' then
    exit;
  turn := ChessTurnText(status);
  if move = '' then begin
    colour := ChessColourText();
    result := Lang.Get(result);
    if colour <> '' then
      result := colour + '. ' + result;
  end else begin
    if not ChessEngine.decodemove(move, src, dst, promotion) then
      exit;
    result := Format(Lang.Get('chess_moved'), [dst.caption, UpperCase(copy(move, 1, 2)),
      UpperCase(copy(move, 3, 2))]) + '. ' + Lang.Get(result);
  end;
  if turn <> '' then
    result := result + '. ' + turn;
end;

// Whether the piece on the square has a legal move: the engine's moves are those of the side to
// move, so it is then a piece of the player whose turn it is.
function ChessMovable(square: TSquare): boolean;
var i: integer;
    from: string;
begin
  result := false;
  from := LowerCase(square.posStr);
  for i := 0 to ChessEngine.Moves.Count - 1 do
    if copy(ChessEngine.Moves.Strings[i], 1, 2) = from then begin
      result := true;
      exit;
    end;
end;

// The first click picks up a piece of the player whose turn it is and says so ("white pawn E2
// selected"), or says why not; the second one chooses the square to move to; a pawn reaching the
// last rank becomes a queen. The serving side decides whether the move is allowed: a refused move
// changes nothing and its reason is told.
procedure ChessSquareClick(square: TSquare);
var move, place: string;
    player: TPlayer;
begin
  if square = nil then
    exit;
  if ChessFrom = nil then begin
    place := UpperCase(square.posStr);
    player := room.c__.activeplayer;
    if not room.isStart or room.isOver then
      exit;
    if (player = nil) or not player.isme then
      self.announcement('chess_not_your_turn', ChessToldMs)
    else if square.caption = '' then
      self.announcement(Format(Lang.Get('chess_no_piece'), [place]), ChessToldMs)
    else if not ChessMovable(square) then
      self.announcement('wrong_piece', ChessToldMs)
    else begin
      ChessFrom := square;
      self.announcement(square.caption + ' ' + place + ' ' + Lang.Get('selected'), ChessToldMs);
    end;
    exit;
  end;
  move := ChessEngine.encodemove(ChessFrom, square);
  if ChessEngine.checkmove(ChessEngine.encodemove(ChessFrom, square, 7)) then
    move := ChessEngine.encodemove(ChessFrom, square, 7);
  ChessFrom := nil;
  if not self.synchprepare then
    exit;
  custom.move := move;
  self.synchdone(true);
end;

// The game's view: the board, white at the bottom, read square by square with the arrows; a
// square is chosen with Enter.
procedure ChessView();
begin
  ChessViewBuilt := true;
  ChessFrom := nil;
  ChessPanel := self.addBoardExPanel(ChessBoard, 'board', btChess);
  ChessBoard.onClick := @ChessSquareClick;
end;

// A participant's window lets the player whose turn it is send a move; the serving side decides.
procedure ChessProposalQuery(changer: TGameRoomChanger);
begin
  if changer.isActive then
    changer.allow := true
  else
    changer.Error := 'chess_not_your_turn';
end;

// Only the serving side's engine writes the moves played; no participant's step changes them.
procedure ChessHistoryQuery(changer: TGameRoomChanger);
begin
  changer.allow := false;
end;

// The computer's move (every window's program reads the bot routine; only the serving side
// runs it): the engine searches on its own thread while the bot waits for its answer.
// A position without a legal move has no search to wait for (the game is over then).
function ChessBot(var ok: boolean): boolean;
var src, dst: TSquare;
    promotion, polls: integer;
begin
  ok := false;
  result := false;
  if room.isOver or (ChessEngine.Moves.Count = 0) then
    exit;
  polls := 0;
  while not ChessEngine.bestmove(src, dst, promotion) do begin
    polls := polls + 1;
    // A search takes milliseconds; one that never answers must not hang the room.
    if polls > ChessMaxPolls then
      exit;
  end;
  custom.move := ChessEngine.encodemove(src, dst, promotion);
  ok := true;
  result := true;
end;
