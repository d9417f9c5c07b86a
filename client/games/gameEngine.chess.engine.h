// Chess on a board of the board data: the engine sizes the board and sets up the start position
// of its kind, keeps the position in the squares' "val" field and in the data's status word,
// answers the game script's questions, applies moves, names and pictures the pieces, offers the
// sets of piece pictures in the room's menu, and runs the computer opponent on request.
#pragma once

#include "client/games/exData.board.h"
#include "client/games/gameEngine.chess.status.h"
#include "client/games/gameEngine.custom.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qev::client {

class TBitMapImage;
class TMenuItemList;
class TStringList;

class TChessGameEngine final : public TCustomGameEngine, public TBoardSquareCaptions {
public:
  TChessGameEngine(TBoardExDataItem& aItem, int32_t aKind, TConfigParam* aConfHist);
  // Takes its menu back and stops and joins a running search.
  ~TChessGameEngine() override;
  std::u16string ClassName() const override { return u"TChessGameEngine"; }

  void UpdateData() override;
  TBitMapImage* GetImage(TObject* element) override;
  std::u16string SquareCaption(TSquare& aSquare) override;

  // --- What the game script asks ---
  bool iswhite() const { return !ChessStatusBit(Status(), ChessStatusBlack); }
  bool ischeck() const { return ChessStatusBit(Status(), ChessStatusCheck); }
  bool ismat() const { return ischeck() && fMoves.empty(); }
  // The halfmove count grows with every move of either side: fifty moves each are 100 of them.
  bool isstealmate() const {
    return !ischeck() && (fMoves.empty() || ChessStatusHalfmove(Status()) >= ChessDrawHalfmoves);
  }
  bool isshortcastling() const { return ChessStatusBit(Status(), ChessStatusShortCastling); }
  bool islongcastling() const { return ChessStatusBit(Status(), ChessStatusLongCastling); }
  bool isenpassant() const { return ChessStatusBit(Status(), ChessStatusEnpassant); }
  bool ischanged() const { return ChessStatusBit(Status(), ChessStatusPromotion); }
  bool iscaptured() const { return ChessStatusLastCapture(Status()) != 0; }
  // Whether the move text is one of the legal moves, whatever its letter case.
  bool checkmove(std::u16string_view aMove) const;
  // "e7e8q": the squares' texts lower-cased, then the promotion letter; "*" for a promotion
  // type outside 2..7 other than 0.
  std::u16string encodemove(TSquare* aFrom, TSquare* aTo, int32_t aPromotion) const;
  struct TSquareMove {
    TSquare* From = nullptr;
    TSquare* To = nullptr;
    int32_t Promotion = 0;
  };
  std::optional<TSquareMove> decodemove(std::u16string_view aMove) const;
  // The computer's move once its search has finished; until then (and after a search that found
  // none) it starts a search and gives nothing.
  std::optional<TSquareMove> bestmove();
  // Applies the move without asking the rules, records it and writes board and status.
  void domove(std::u16string_view aMove);
  // The captured piece's caption, in the template of aTemplateKey when one is given.
  std::u16string captionoflastcapture(const std::u16string& aTemplateKey);
  std::u16string Hash() const { return ChessHash(fPosition); }

  // --- State ---
  const TChessPosition& Position() const { return fPosition; }
  const std::vector<std::u16string>& MoveList() const { return fMoves; }
  // The legal moves as the script's string list.
  TStringList& Moves();
  int32_t Kind() const { return fKind; }
  const std::u16string& PieceSet() const { return fPieceSet; }
  // Makes another set of piece pictures current; a name that is not a value of the setting
  // raises "TBoardGameEngine.setOfChessPieces: Invalid value "<name>"!".
  void SetPieceSet(const std::u16string& aName);
  TMenuItemList* PiecesMenu() const;
  TBoardExDataItem& Board() const { return fBoard; }

private:
  uint64_t Status() const { return fBoard.Data().Status(); }
  // Whether a proposed value array of the board leaves the pieces as they stand or holds the
  // position after one legal move.
  bool IsLegalBoardChange(const Variant& aNewBoard) const;
  // The position's board from the squares' "val" field.
  void ReadBoard();
  // Writes "val" of every square whose piece differs from the position's.
  void WriteBoard();
  void WriteStatus();
  void SetUpStart();
  void ColourSquares();
  void BuildPiecesMenu();
  // Marks the current set in the menu (the list itself stays: its item is being clicked).
  void CheckPiecesMenu();
  void RefreshSquares();
  std::vector<std::u16string> History() const;
  TSquare* SquareAt(TChessSquareAt at) const;
  std::u16string PieceCaption(uint64_t code);

  TBoardExDataItem& fBoard;
  int32_t fKind;
  TBoardField fVal;
  TChessPosition fPosition;
  std::vector<std::u16string> fMoves;
  std::unique_ptr<TStringList> fMoveStrings;
  bool fMoveStringsStale = true;
  uint32_t fHistory = 0; // handle: the room may free the parameter first
  std::u16string fPieceSet;
  uint32_t fMenu = 0; // handle of the "pieces" list: the window may free its menu first
  // The engine's move query stays bound to the data after the engine went; it asks through this.
  std::shared_ptr<TChessGameEngine*> fSelf;
  // Set while domove writes the squares: its changes pass the move query as they are.
  bool fApplying = false;
};

// The names of the sets of piece pictures (the values of games/set_of_chess_pieces) and the one
// chosen there; empty without the application's settings.
std::vector<std::u16string> ChessPieceSets();
std::u16string ChosenChessPieceSet();

// The enums TChessPieceType and TChessKind and the class TChessGameEngine.
void RegisterChessGameEngineScript(THtScriptParser& engine);

} // namespace qev::client
