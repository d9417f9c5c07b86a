// The chess engine of a board: creation with the start position of its kind, the position read
// from and written to the squares and the status word, moves applied and searched, the pieces'
// pictures and captions, and the menu of piece sets.
#include "client/games/gameEngine.chess.engine.h"

#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/image_manager.h"
#include "client/games/gameEngine.chess.search.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Room.custom.h"
#include "client/rooms/Room.game.h"
#include "client/scripter/htscriptparse.library.classes.h"
#include "client/scripter/htscriptparse.tokenizer.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/shell/Interf.custom.globals.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/glob.h"
#include "common/scoped_flag.h"
#include "common/utf.h"

#include <algorithm>
#include <array>

namespace qev::client {

namespace {

// Keeps one chess position in step with a board's squares and its status word, and offers it to
// the room script, the computer search and the display. UpdateData reads squares and status into
// fPosition and lists the legal moves; domove goes the other way, changing fPosition first and
// then writing both out. A hook on the board's move query compares boards sent by participants
// with what the legal moves would produce, while fApplying lets the engine's own writes through.
// Menus and history are held by handle and callbacks by weak pointer, so each side may disappear
// before the other.
constexpr int32_t clrGrayIndex = 131; // the squares of a1's colour
constexpr int32_t clrIvoryIndex = 87; // the others

// The window's language as piece captions need it; without one, the keys themselves.
class TLangCaptionTexts final : public TChessCaptionTexts {
public:
  explicit TLangCaptionTexts(TCustomLang* lang) : fLang(lang) {}
  std::u16string Text(std::u16string_view key, int gender) override {
    return fLang ? fLang->Get(key, gender, false) : std::u16string(key);
  }
  int Gender(std::u16string_view key, int defaultGender) override {
    return fLang ? fLang->CheckGender(fLang->GetSrc(std::u16string(key)), defaultGender)
                 : defaultGender;
  }
  bool RightToLeft() override { return fLang && fLang->IsRightToLeft(); }

private:
  // Borrowed, and may be null; the adapter is created on the stack for one caption and must not
  // outlive the window that owns the language.
  TCustomLang* fLang;
};

// Null when the settings manager, the section or the setting is absent, so both callers below test
// it and fall back to an empty result.
TConfigParam* PieceSetSetting() {
  TConfigManager* app = Globals().App.get();
  TConfigSection* games = app ? app->Find(u"games") : nullptr;
  return games ? games->Find(u"set_of_chess_pieces") : nullptr;
}

} // namespace

// The order matters: the setting stores its choice as an index into this list.
std::vector<std::u16string> ChessPieceSets() {
  TConfigParam* setting = PieceSetSetting();
  const std::vector<std::u16string>* names = setting ? setting->Enums() : nullptr;
  return names ? *names : std::vector<std::u16string>();
}

std::u16string ChosenChessPieceSet() {
  TConfigParam* setting = PieceSetSetting();
  const std::vector<std::u16string>* names = setting ? setting->Enums() : nullptr;
  if (!names)
    return {};
  // A value that cannot be read as a number is treated like an index outside the list: the result
  // is an empty name, which UpdateData takes as "keep the current set".
  try {
    const int64_t index = setting->GetValue().AsInt64();
    if (index >= 0 && index < static_cast<int64_t>(names->size()))
      return (*names)[static_cast<size_t>(index)];
  } catch (const std::exception&) {
  }
  return {};
}

std::unique_ptr<TCustomGameEngine> MakeChessGameEngine(TBoardExDataItem& aItem, int32_t aKind,
                                                       TConfigParam* aConfHist) {
  return std::make_unique<TChessGameEngine>(aItem, aKind, aConfHist);
}

// Size, field and move hook are prepared before the start position is written, because SetUpStart
// goes through the squares and their field. The callbacks get fSelf, a shared cell holding the
// engine's address, instead of the bare pointer.
TChessGameEngine::TChessGameEngine(TBoardExDataItem& aItem, int32_t aKind, TConfigParam* aConfHist)
    : TCustomGameEngine(&aItem), fBoard(aItem), fKind(aKind),
      fSelf(std::make_shared<TChessGameEngine*>(this)) {
  fHistory = aConfHist ? HandleOfObject(aConfHist) : 0;
  TBoardExData& data = aItem.Data();
  data.SetStatusAutoReset(false);
  // An engine made anew on the same board (each game's start) takes the field the first one
  // added: look-ups find the first field of a name, and a field more a game would run the board
  // out of bits after some twenty games.
  if (!data.FindField(u"val"))
    data.addData(u"val", 5);
  // Piece codes go up to 8 + 8 = 16 for Black's king, which is why the field is five bits wide and
  // not four.
  fVal = data.RequireField(u"val");
  const std::weak_ptr<TChessGameEngine*> self = fSelf;
  data.onMoveQuery.SetNativeArgs([self](const std::vector<Variant>& args) {
    // Runs for a proposed change of the board and answers through Allow and SetError. Arguments
    // that hold no mover are left without an answer.
    auto* mover = args.empty() ? nullptr : dynamic_cast<TCustomExDataMover*>(VarToObject(args[0]));
    if (!mover)
      return;
    // Without the engine the change is the room program's own business: allowed.
    const auto engine = self.lock();
    auto* changer = dynamic_cast<TGameRoomChanger*>(mover->Changer());
    if (!engine || !*engine || !changer) {
      mover->Allow = true;
      return;
    }
    // Refusal is the default from here on, so the paths below have to grant permission explicitly.
    // The turn is checked before the rules, so a player out of turn gets "not_your_turn" even for
    // a legal move.
    mover->Allow = false;
    if (!changer->isActive()) {
      mover->SetError(u"not_your_turn");
      return;
    }
    // The engine's own writes are the script's moves, which it asked the rules about; a board
    // that arrives from a participant must itself be a move the rules allow.
    if ((*engine)->fApplying || (*engine)->IsLegalBoardChange(changer->newVal())) {
      mover->Allow = true;
      return;
    }
    mover->SetError(u"illegal_move");
  });

  const bool tenFiles = IsTenFileKind(aKind);
  fPosition.extendedPieces = tenFiles;
  // The size comes before SetUpStart, since WriteBoard and ReadBoard take their bounds from the
  // board's columns and rows.
  aItem.setSize(tenFiles ? 10 : 8, 8);

  // Before a game is before the room's start processing of it: the serving side's start routine
  // may make its engine anew, and so set the next game up from its start position.
  TCustomRoomInterf* room = data.RoomOwner();
  // The room is taken from its window when there is one and from the host otherwise. With no game
  // room found, the board counts as being before a game and the serving side sets it up.
  const auto* game = dynamic_cast<const TGameRoomConfig*>(room ? room->Room() : data.HostRoom());
  const bool beforeGame = game == nullptr || !game->IsStartDone();
  if (data.IsServer() && beforeGame)
    SetUpStart();
  ColourSquares();
  // The set must be known before the menu is built, because BuildPiecesMenu ticks the entry equal
  // to fPieceSet.
  fPieceSet = ChosenChessPieceSet();
  BuildPiecesMenu();
}

// Clearing the shared cell comes before releasing it: a callback that has already locked its weak
// pointer then finds null in it instead of the address of a dying engine.
TChessGameEngine::~TChessGameEngine() {
  *fSelf = nullptr;
  fSelf.reset();
  // The handle gives null if the room has already freed the submenu with its menu, so it is not
  // deleted a second time.
  if (auto* menu = dynamic_cast<TMenuItemList*>(ObjectOfHandle(fMenu)))
    static_cast<TCustomMenuItem*>(menu)->Delete();
  // The base stops and joins a running search.
}

void TChessGameEngine::SetUpStart() {
  // The row lists Black's pieces in lower case from the a-file on, and its length sets the number
  // of files. The random source is passed in for kinds that draw their start row.
  const std::u16string row =
      ChessStartRow(fKind, [](uint32_t range) { return ProcessRandom().Below(range); });
  const int files = static_cast<int>(row.size());
  TChessBoardData board = EmptyChessBoard(files);
  for (int file = 0; file < files; ++file) {
    const char16_t piece = row[static_cast<size_t>(file)];
    // White gets the same piece on the same file in upper case: 'r' - 'a' + 'A' is 'R'.
    board[static_cast<size_t>(ChessCell(file, 0))] = static_cast<char16_t>(piece - u'a' + u'A');
    board[static_cast<size_t>(ChessCell(file, 1))] = u'P';
    board[static_cast<size_t>(ChessCell(file, 6))] = u'p';
    board[static_cast<size_t>(ChessCell(file, 7))] = piece;
  }
  fPosition.board = board;
  // The board is written and read straight back, so fPosition holds just what the squares can
  // represent. Castling follows, since it looks for the kings and rooks on that board, and the
  // status is written last, once the other fields are set.
  WriteBoard();
  ReadBoard();
  fPosition.color = false;
  // The letters name the nearest rook on each side of the king, so the same text fits start rows
  // whose rooks are not in the corners.
  SetCastlingFromText(fPosition, u"KQkq");
  fPosition.enpassant = u"-";
  fPosition.halfmove = 0;
  fPosition.fullmove = 1;
  fPosition.lastCapture = 0;
  fPosition.afterShortCastling = fPosition.afterLongCastling = false;
  fPosition.afterEnpassant = fPosition.afterTrans = fPosition.isCheck = false;
  WriteStatus();
}

void TChessGameEngine::ColourSquares() {
  const int cols = fBoard.numCols();
  for (int y = 0; y < std::min(fBoard.numRows(), 8); ++y) {
    for (int x = 0; x < cols; ++x) {
      // Board row 0 is the eighth rank, hence 7 - y. a1 is x = 0, y = 7, which sums to 0 and is
      // grey; h1 sums to 7, which is odd, and is ivory.
      if (TSquare* square = fBoard.get(x, y))
        square->SetbackgroundColor((x + 7 - y) % 2 == 0 ? clrGrayIndex : clrIvoryIndex);
    }
  }
}

// Collects the piece codes row by row from the top, packed to the clamped width, and turns them
// into cells. Clamping keeps the index inside the fixed array on a larger board; a missing square
// counts as empty.
void TChessGameEngine::ReadBoard() {
  const int cols = std::clamp(fBoard.numCols(), 0, ChessMaxFiles);
  const int rows = std::clamp(fBoard.numRows(), 0, ChessMaxRanks);
  std::array<uint64_t, ChessMaxFiles * ChessMaxRanks> codes{};
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      if (const TSquare* square = fBoard.get(x, y))
        codes[static_cast<size_t>(y * cols + x)] = square->ReadField(fVal);
  fPosition.board = ChessBoardFromCodes(codes, cols, rows);
}

void TChessGameEngine::WriteBoard() {
  const int cols = fBoard.numCols(), rows = fBoard.numRows();
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      TSquare* square = fBoard.get(x, y);
      if (!square)
        continue;
      // Squares beyond the area the rules know are written as empty, and so are off-board cells,
      // whose code is 0.
      uint64_t code = 0;
      if (x < ChessMaxFiles && y < ChessMaxRanks)
        code = BoardCodeOf(fPosition.board[static_cast<size_t>(ChessCell(x, 7 - y))]);
      // Only squares whose code differs are written, so a plain move such as e2e4 touches two of
      // them.
      if (square->ReadField(fVal) != code)
        square->WriteField(fVal, code);
    }
  }
}

// Builds the word from fPosition together with the present status, so the position's fields must
// be up to date before the call.
void TChessGameEngine::WriteStatus() {
  fBoard.Data().SetStatus(
      Variant::OfInt(varUInt64, static_cast<int64_t>(ChessStatusOf(fPosition, Status()))));
}

// Squares and status each supply a part of the position, so both are read before the legal moves
// are generated from it. This is where fMoves is refilled; domove does not do it.
void TChessGameEngine::UpdateData() {
  TCustomGameEngine::UpdateData();
  ReadBoard();
  // A set named by the setting takes precedence over the one in use; the current set stays only
  // when the setting gives none.
  fPieceSet = ChosenChessPieceSet().empty() ? fPieceSet : ChosenChessPieceSet();
  ReadChessStatus(Status(), fPosition);
  fMoves.clear();
  for (TChessMove move : GenerateLegalMoves(fPosition))
    fMoves.push_back(MoveToStr(move));
  fMoveStringsStale = true;
}

// The string list for scripts is filled on demand, on the first call after an update. The engine
// owns it and reuses the same object, so a reference kept by a caller shows new contents later.
TStringList& TChessGameEngine::Moves() {
  if (!fMoveStrings)
    fMoveStrings = std::make_unique<TStringList>();
  if (fMoveStringsStale) {
    fMoveStrings->Clear();
    for (const std::u16string& move : fMoves)
      fMoveStrings->Add(move);
    fMoveStringsStale = false;
  }
  return *fMoveStrings;
}

bool TChessGameEngine::checkmove(std::u16string_view aMove) const {
  // The stored moves are in lower case, so "E2E4" finds "e2e4". Apart from case the text must
  // match exactly, including any promotion letter.
  const std::u16string wanted = LowerAscii(std::u16string(aMove));
  return std::find(fMoves.begin(), fMoves.end(), wanted) != fMoves.end();
}

// Builds the text that checkmove compares. A promotion number without a letter gives "*", which
// equals no move; a null square adds nothing, leaving a text too short to be one.
std::u16string TChessGameEngine::encodemove(TSquare* aFrom, TSquare* aTo,
                                            int32_t aPromotion) const {
  if (aPromotion != 0 && !ChessPromotionLetter(aPromotion))
    return u"*";
  std::u16string text = LowerAscii((aFrom ? aFrom->posStr() : u"") + (aTo ? aTo->posStr() : u""));
  if (aPromotion != 0)
    text += ChessPromotionLetter(aPromotion);
  return text;
}

TSquare* TChessGameEngine::SquareAt(TChessSquareAt at) const {
  return fBoard.get(at.X, at.Y);
}

// Only translates the text into squares of this board; whether the move is legal is a question for
// checkmove. Text that cannot be decoded for the board's size gives no value.
std::optional<TChessGameEngine::TSquareMove>
TChessGameEngine::decodemove(std::u16string_view aMove) const {
  const std::optional<TChessMoveAt> move =
      DecodeChessMoveText(aMove, fBoard.numCols(), fBoard.numRows());
  if (!move)
    return std::nullopt;
  return TSquareMove{SquareAt(move->From), SquareAt(move->To), move->Promotion};
}

// Gives an empty list when no history was supplied, when its setting has since been freed, or when
// it does not hold an array.
std::vector<std::u16string> TChessGameEngine::History() const {
  std::vector<std::u16string> history;
  auto* param = dynamic_cast<TConfigParam*>(ObjectOfHandle(fHistory));
  if (!param)
    return history;
  const Variant value = param->GetValue();
  if (!value.IsArray())
    return history;
  for (const Variant& item : value.RawArray().Items)
    history.push_back(item.ToText());
  return history;
}

// Meant to be called repeatedly: it never waits, but starts a search when none is running and
// hands over the move in a later call. The move is only reported; playing it is up to the caller.
std::optional<TChessGameEngine::TSquareMove> TChessGameEngine::bestmove() {
  if (const std::optional<std::u16string> result = PollResult()) {
    const std::optional<TChessMoveAt> move =
        DecodeChessSearchResult(*result, fBoard.numCols(), fBoard.numRows());
    if (move)
      return TSquareMove{SquareAt(move->From), SquareAt(move->To), move->Promotion};
  }
  // No result yet, or a search that found nothing: search (again).
  if (!Computing())
    StartThread(std::make_unique<TChessGameEngineThread>(fPosition, History()));
  return std::nullopt;
}

// Decides by outcome: the proposed board is legal when it equals the current placement or the
// placement after one of the legal moves. Only the pieces are compared, and fPosition must already
// reflect the board before the change.
bool TChessGameEngine::IsLegalBoardChange(const Variant& aNewBoard) const {
  const int cols = std::clamp(fBoard.numCols(), 0, ChessMaxFiles);
  const int rows = std::clamp(fBoard.numRows(), 0, ChessMaxRanks);
  const std::vector<Variant>* items = aNewBoard.IsArray() ? &aNewBoard.RawArray().Items : nullptr;
  // Entries start as 0, so a value that is no array, or one too short, reads as a board with empty
  // squares there and fails the comparison unless those squares are empty anyway.
  std::array<uint64_t, ChessMaxFiles * ChessMaxRanks> codes{};
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      // The array runs row by row over the board's own width, which may exceed the rules'.
      const auto index = static_cast<size_t>(y * fBoard.numCols() + x);
      if (items != nullptr && index < items->size())
        codes[static_cast<size_t>(y * cols + x)] = fVal.Read(BoardEntryValue((*items)[index]));
    }
  }
  const TChessBoardData proposed = ChessBoardFromCodes(codes, cols, rows);
  // A change of the squares' other fields leaves the pieces standing.
  if (proposed == fPosition.board)
    return true;
  for (const TChessMove move : GenerateLegalMoves(fPosition)) {
    // Each candidate is played on a fresh copy, so the engine's own position is unchanged whatever
    // the answer.
    TChessPosition after = fPosition;
    DoMove(after, move);
    if (after.board == proposed)
      return true;
  }
  return false;
}

// Plays the move on fPosition and then publishes it. Legality is not tested here, so callers are
// expected to ask checkmove first.
void TChessGameEngine::domove(std::u16string_view aMove) {
  DoMoveStr(fPosition, aMove);
  // The flag covers the writes below and is dropped when the function is left, by an exception
  // too. Without it the move hook would compare the new board with fPosition, which has already
  // moved on.
  const common::ScopedFlag applying(fApplying, true);
  if (auto* param = dynamic_cast<TConfigParam*>(ObjectOfHandle(fHistory))) {
    const Variant value = param->GetValue();
    // The list is copied, extended and stored back as a whole; a history that holds no array yet
    // starts as an empty one.
    VarArray items = value.IsArray() ? value.RawArray() : VarArray{};
    items.Items.emplace_back(std::u16string(aMove));
    param->SetValue(Variant::OfArray(std::move(items)));
  }
  WriteBoard();
  WriteStatus();
}

std::u16string TChessGameEngine::PieceCaption(uint64_t code) {
  TCustomInterf* owner = fBoard.Data().Owner();
  TLangCaptionTexts texts(owner ? owner->Lang() : nullptr);
  return ChessPieceCaption(code, texts);
}

std::u16string TChessGameEngine::SquareCaption(TSquare& aSquare) {
  return PieceCaption(aSquare.ReadField(fVal));
}

std::u16string TChessGameEngine::captionoflastcapture(const std::u16string& aTemplateKey) {
  // The captured piece is taken from the board's status word, not from fPosition. An empty
  // template key gives the bare caption; without a language the key itself serves as the format.
  const std::u16string caption = PieceCaption(ChessStatusLastCapture(Status()));
  if (aTemplateKey.empty())
    return caption;
  TCustomInterf* owner = fBoard.Data().Owner();
  const std::u16string format =
      owner && owner->Lang() ? owner->Lang()->Get(aTemplateKey, 0, false) : aTemplateKey;
  return TScriptTokenizer::Format(format, caption);
}

// Gives null for anything that is not a square, for a board whose owner has no graphical window,
// and for a square whose code has no picture name.
TBitMapImage* TChessGameEngine::GetImage(TObject* element) {
  auto* square = dynamic_cast<TSquare*>(element);
  auto* gui = dynamic_cast<TGuiInterf*>(fBoard.Data().Owner());
  if (!square || !gui)
    return nullptr;
  const std::u16string name = ChessPieceImageName(fPieceSet, square->ReadField(fVal));
  if (name.empty())
    return nullptr;
  try {
    return gui->Image().items(name).get();
  } catch (const std::exception&) {
    return nullptr; // a set without this picture shows the square empty
  }
}

void TChessGameEngine::SetPieceSet(const std::u16string& aName) {
  if (aName == fPieceSet)
    return;
  // The name is checked before anything is changed, so an unknown one raises the error and leaves
  // the present set in use.
  const std::vector<std::u16string> sets = ChessPieceSets();
  if (std::find(sets.begin(), sets.end(), aName) == sets.end())
    throw EExDataError(common::Utf16ToUtf8(u"TBoardGameEngine.setOfChessPieces: Invalid value \"" +
                                           aName + u"\"!"));
  fPieceSet = aName;
  RefreshSquares();
}

// No picture is stored per square: GetImage builds the name from fPieceSet when asked, so updating
// the squares is enough to show another set.
void TChessGameEngine::RefreshSquares() {
  for (int y = 0; y < std::min(fBoard.numRows(), 8); ++y)
    for (int x = 0; x < fBoard.numCols(); ++x)
      if (TSquare* square = fBoard.get(x, y))
        square->update();
}

TMenuItemList* TChessGameEngine::PiecesMenu() const {
  return dynamic_cast<TMenuItemList*>(ObjectOfHandle(fMenu));
}

// May be called again: an existing submenu is emptied and refilled, and a new one is added only
// when the handle no longer leads to one. A room without a menu gets none.
void TChessGameEngine::BuildPiecesMenu() {
  TMenuItemList* list = PiecesMenu();
  if (!list) {
    TCustomRoomInterf* room = fBoard.Data().RoomOwner();
    TMenuItemList* menu = room ? room->Menu() : nullptr;
    if (!menu)
      return;
    list = menu->addList(u"pieces");
    fMenu = HandleOfObject(list);
  }
  list->Clear();
  const std::weak_ptr<TChessGameEngine*> self = fSelf;
  for (const std::u16string& name : ChessPieceSets()) {
    TMenuItem* item = list->addItem(name);
    item->SetChecked(name == fPieceSet);
    // The callback keeps its own copy of the name and only a weak link to the engine, so a click
    // after the engine is gone does nothing. A successful switch moves the tick as well.
    item->onClick.SetNative([self, name] {
      const auto engine = self.lock();
      if (!engine || !*engine)
        return;
      (*engine)->SetPieceSet(name);
      (*engine)->CheckPiecesMenu();
    });
  }
}

void TChessGameEngine::CheckPiecesMenu() {
  TMenuItemList* list = PiecesMenu();
  // A missing submenu ends the loop at once, and entries that are not plain items are skipped.
  // Setting each tick from the comparison also clears the previous one.
  for (int i = 0; list && i < list->Count(); ++i)
    if (auto* item = dynamic_cast<TMenuItem*>(list->items(i)))
      item->SetChecked(item->Name() == fPieceSet);
}

} // namespace qev::client
