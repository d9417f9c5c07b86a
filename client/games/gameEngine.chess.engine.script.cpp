// The chess engine as game scripts see it: the piece types and kinds of chess, and the engine's
// members (moves checked, coded, decoded, searched and applied; the status questions; the hash
// and the legal moves).
#include "client/games/gameEngine.chess.engine.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.library.classes.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

namespace {

// Gives game scripts the chess engine's questions and moves by name. EngineMember handles each
// member call: it lower-cases the name, looks it up in Questions, then tries the members that take
// arguments or return something other than a yes or no. SquareArg and MoveArg turn script
// arguments into squares or a move text, and WriteMove puts a found move back into the caller's
// argument slots. RegisterChessGameEngineScript connects this handler and the two enums to a
// script parser.
TSquare* SquareArg(const TScriptArgs& args, int index) {
  return args[index].IsEmptyOrNull() ? nullptr : dynamic_cast<TSquare*>(VarToObject(args[index]));
}

// A move given as a text or as two squares with an optional promotion type.
std::u16string MoveArg(const TChessGameEngine& engine, const TScriptArgs& args) {
  // The two-square form is chosen when the first argument is a square; otherwise the first
  // argument is read as the move text and later ones are ignored. No arguments give an empty text.
  if (args.Count() >= 2 && SquareArg(args, 0))
    return engine.encodemove(SquareArg(args, 0), SquareArg(args, 1),
                             args.Count() >= 3 ? args[2].AsInteger() : 0);
  return args.Count() >= 1 ? args[0].ToText() : std::u16string();
}

// Fills three slots in a row from `first`: source, destination, promotion type. decodemove passes
// 1 because slot 0 holds its move text, bestmove passes 0.
void WriteMove(TSlot* args, int count, int first, const TChessGameEngine::TSquareMove& move) {
  HostWriteBack(args, count, first, ObjectToVar(move.From));
  HostWriteBack(args, count, first + 1, ObjectToVar(move.To));
  HostWriteBack(args, count, first + 2, Variant(move.Promotion));
}

using TQuestion = bool (TChessGameEngine::*)() const;
// Name must be lower case, as EngineMember compares it with the lowered member name.
struct TQuestionMember {
  std::u16string_view Name;
  TQuestion Ask;
};
constexpr TQuestionMember Questions[] = {
    {u"iswhite", &TChessGameEngine::iswhite},
    {u"ismat", &TChessGameEngine::ismat},
    {u"ischeck", &TChessGameEngine::ischeck},
    {u"isstealmate", &TChessGameEngine::isstealmate},
    {u"islongcastling", &TChessGameEngine::islongcastling},
    {u"isshortcastling", &TChessGameEngine::isshortcastling},
    {u"isenpassant", &TChessGameEngine::isenpassant},
    {u"ischanged", &TChessGameEngine::ischanged},
    {u"iscaptured", &TChessGameEngine::iscaptured},
};

bool EngineMember(THtScriptParser&, TObject* instance, const std::u16string& member, TSlot* slots,
                  int count, Variant& result) {
  auto* engine = dynamic_cast<TChessGameEngine*>(instance);
  if (!engine)
    return false;
  const std::u16string name = LowerAscii(member);
  const TScriptArgs args(slots, count);
  for (const TQuestionMember& question : Questions) {
    if (name == question.Name) {
      result = (engine->*question.Ask)();
      return true;
    }
  }
  if (name == u"checkmove") {
    result = engine->checkmove(MoveArg(*engine, args));
  } else if (name == u"encodemove") {
    result = engine->encodemove(SquareArg(args, 0), SquareArg(args, 1),
                                count >= 3 ? args[2].AsInteger() : 0);
  } else if (name == u"decodemove") {
    const auto move = engine->decodemove(args[0].ToText());
    // Without a move the argument slots stay untouched and the result is false.
    if (move)
      WriteMove(slots, count, 1, *move);
    result = move.has_value();
  } else if (name == u"bestmove") {
    // A script polls this: false also means that the search is still running, so the call has to
    // be repeated later.
    const auto move = engine->bestmove();
    if (move)
      WriteMove(slots, count, 0, *move);
    result = move.has_value();
  } else if (name == u"domove") {
    // Sets no result. The engine applies the move without asking the rules, so a script that wants
    // a legal move calls checkmove first.
    engine->domove(MoveArg(*engine, args));
  } else if (name == u"captionoflastcapture") {
    result = engine->captionoflastcapture(count >= 1 ? args[0].ToText() : std::u16string());
  } else if (name == u"hash") {
    result = engine->Hash();
  } else if (name == u"moves") {
    result = ObjectToVar(&engine->Moves());
  } else {
    return false;
  }
  return true;
}

} // namespace

void RegisterChessGameEngineScript(THtScriptParser& engine) {
  // The names follow the order of TChessPieceType, from cptNil 0 to cptKing 8; a change there has
  // to be repeated here.
  RegisterEnum(engine, {u"cptNil", u"cptPawn", u"cptKnight", u"cptBishop", u"cptRook",
                        u"cptArchbishop", u"cptChancelor", u"cptQueen", u"cptKing"});
  RegisterEnum(engine,
               {u"chess_kind_traditional", u"chess_kind_fischer_random", u"chess_kind_gothic",
                u"chess_kind_capablanca", u"chess_kind_capablanca_random"});
  RegisterScriptClass<TChessGameEngine>(u"TChessGameEngine", engine)
      .RawConstructor(u"Create()",
                      [](THtScriptParser&, const TScriptFunc&, TObject*, TSlot*, int, Variant&) {
                        // The engine lives on a board: chessGameEngine of the board item makes it.
                        RaiseScriptError(u"TChessGameEngine.Create: use chessGameEngine of the "
                                         u"board item");
                      })
      .Handler(EngineMember);
}

} // namespace qev::client
