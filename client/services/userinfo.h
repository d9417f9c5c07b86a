// A user as the client sees it: the signed-in user and every user a room holds. Users travel
// between the service, the room controllers and offline saves as the Base64 text of a byte
// record; each owns a rating and quota counters, and a user in a room reaches its private and
// public parameters through its sections.
#pragma once

#include "client/scripter/htscriptparse.values.h"
#include "client/services/rating.h"
#include "client/services/userres.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

class TConfigParam;
class TConfigSection;
class THtScriptParser;
struct TSlot;
class TUser;

constexpr uint8_t ROLE_UNAUTHORIZE = 0;
constexpr uint8_t ROLE_USER = 1;
constexpr uint8_t ROLE_MODER = 2;
constexpr uint8_t ROLE_ADMIN = 3;
constexpr uint8_t ROLE_DEVEL = 4;

// The tag every user of this client carries as its platform.
inline constexpr char16_t UserPlatform[] = u"win32R";

// A user text longer than this is refused before decoding; a record holds a few names and lists.
constexpr size_t MaxUserTextChars = size_t{4} << 20;

// What a user reads of the room interface that holds it.
class TUserRoom {
public:
  virtual ~TUserRoom() = default;
  virtual bool isUserDone(TUser& user) = 0;
  // The room's synchronisation around a change of its settings.
  virtual bool synchPrepare(int step) = 0;
  virtual void synchDone(bool flag) = 0;
  virtual void synchCancel(bool restore) = 0;
  // False while a game room cannot take a turn; other rooms always can.
  virtual bool canTurn() = 0;
};

// How user members reach parameter values: the settings' script binding supplies the value views
// that scripts see and the parameter objects; until it is registered, plain values and no objects.
struct TUserParamAccess {
  std::function<void(TConfigParam&, const Variant&)> Store;
  std::function<Variant(TConfigParam&, TSlot* args, int count)> Extract;
  std::function<Variant(TConfigParam&)> AsObject;
  std::function<TConfigParam*(const Variant&)> ParamOf;
  std::function<Variant(TConfigSection&)> SectionObject;
};
TUserParamAccess& UserParamAccess();

using TBlockChangedEvent = std::function<void(TUser& sender, uint32_t id, bool added)>;

class TUser : public TObject {
public:
  explicit TUser(bool isMe);
  ~TUser() override;
  std::u16string ClassName() const override { return u"TUser"; }

  void Clear();
  void SetID(uint32_t v) { fID = v; }
  void SetVersion(uint32_t v) { fVersion = v; }
  void SetRole(uint8_t v) { fRole = v; }
  void SetGrowthRate(uint32_t v) { fGrowthRate = v; }
  void SetName(std::u16string v) { fName = std::move(v); }
  void SetGender(uint8_t v) { fGender = v; }
  void SetInvisible(bool v) { fInvisible = v; }
  void SetRoomInterf(TUserRoom* v) { fRoomInterf = v; }
  void SetLang(std::u16string v) { fLang = std::move(v); }
  void SetRank(uint16_t rank);
  void SetResources(std::u16string_view text) { fResources->setValue(text); }
  void SetRatingGroups(const uint16_t* groups, int highIndex) {
    fRating->SetGroups(groups, highIndex);
  }
  void SetRatingText(std::u16string_view text) { fRating->SetFromText(text); }
  void AssignRating(const TRating& rating) { fRating->Assign(rating); }
  void SetPrivateSection(TConfigSection* section);
  void SetPublicSection(TConfigSection* section);
  void BindNameParam(TConfigParam* param) { fNameParam = param; }
  void BindGenderParam(TConfigParam* param) { fGenderParam = param; }

  std::u16string GetName() const;
  uint8_t GetGender() const;
  double Volume() const { return fVolume; }
  double Pan() const { return fPan; }
  void SetVolume(double x);
  void SetPan(double x);
  bool IsDone();

  bool IsBlockedID(uint32_t id) const;
  bool IsBlockerID(uint32_t id) const;
  bool IsBlockedUser(const TUser& user) const { return IsBlockedID(user.fID); }
  bool IsBlockedInList(std::u16string_view list) const;
  bool IsBlockerInList(std::u16string_view list) const;
  bool IsBlocked(const Variant& x) const;
  bool IsBlocker(const Variant& x) const;
  bool AddBlocked(uint32_t id);
  bool RemoveBlocked(uint32_t id);
  const std::vector<uint32_t>& BlockedIDs() const { return fBlocked; }
  const std::vector<uint32_t>& BlockerIDs() const { return fBlocker; }
  void SetBlockerIDs(std::vector<uint32_t> ids) { fBlocker = std::move(ids); }

  std::u16string Serialize() const;
  // Throws EUserRecordError (or the decoder's error) for a record that cannot be read; the fields
  // read before keep their new values.
  bool Unserialize(std::u16string_view text);
  void WriteRecord(ByteStream& stream) const;
  void ReadRecord(ByteStream& stream);

  bool isMale() const { return fGender == 0; }
  bool isFemale() const { return fGender == 1; }
  bool isNeuter() const { return fGender == 2; }

  // Voice messages are played by the chat panel elsewhere; this client keeps none.
  void FreeVoice() {}
  bool LoadVoice() { return false; }
  void PlayVoice() {}
  void StopVoice() {}
  bool IsVoicePlaying() const { return false; }

  // Guarded events: a second, different handler raises ENoRights; nil keeps the handler.
  void SetOnRatingChanged(TUserNotifyEvent handler);
  void SetOnRankChanged(TUserNotifyEvent handler);
  // The script that set the rating handler is gone: the next one may set its own.
  void ClearOnRatingChanged() { fOnRatingChanged = {}; }
  const TUserNotifyEvent& OnRatingChanged() const { return fOnRatingChanged; }
  const TUserNotifyEvent& OnRankChanged() const { return fOnRankChanged; }
  TUserNotifyEvent onInvisibleChanged;
  TBlockChangedEvent onBlockChanged;

  uint32_t ID() const { return fID; }
  uint32_t Version() const { return fVersion; }
  uint32_t growthRate() const { return fGrowthRate; }
  uint16_t Rank() const { return fRank; }
  uint8_t Role() const { return fRole; }
  uint8_t Reserved() const { return fReserved; }
  uint64_t Points() const { return fPoints; }
  uint8_t StoredGender() const { return fGender; }
  const std::u16string& StoredName() const { return fName; }
  const std::u16string& Lang() const { return fLang; }
  const std::u16string& Platform() const { return fPlatform; }
  bool Invisible() const { return fInvisible; }
  bool isMe() const { return fIsMe; }
  TRating& Rating() const { return *fRating; }
  TResources& Resources() const { return *fResources; }
  TConfigSection* PrivateSection() const { return fPrivateSection; }
  TConfigSection* PublicSection() const { return fPublicSection; }
  TConfigParam* NameParam() const { return fNameParam; }
  TConfigParam* GenderParam() const { return fGenderParam; }
  TUserRoom* RoomInterf() const { return fRoomInterf; }

  // Texts a room takes as the user's first private and public values; nothing fills them here.
  std::u16string fPrivateText, fPublicText;

private:
  bool InList(std::u16string_view list) const;
  void ReadIDList(ByteStream& stream, std::vector<uint32_t>& list);

  bool fInvisible = false;
  uint32_t fID = 0;
  uint32_t fVersion = 0;
  uint32_t fGrowthRate = 0;
  uint16_t fRank = 0;
  std::unique_ptr<TRating> fRating;
  std::unique_ptr<TResources> fResources;
  uint8_t fRole = 0;
  uint8_t fReserved = 0;
  uint64_t fPoints = 0;
  uint8_t fGender = 0;
  std::u16string fName;
  std::u16string fLang = u"en";
  std::u16string fPlatform = UserPlatform;
  std::vector<uint32_t> fBlocked;
  std::vector<uint32_t> fBlocker;
  TConfigSection* fPrivateSection = nullptr;
  TConfigSection* fPublicSection = nullptr;
  TConfigParam* fNameParam = nullptr;
  TConfigParam* fGenderParam = nullptr;
  TUserRoom* fRoomInterf = nullptr;
  TUserNotifyEvent fOnRatingChanged;
  TUserNotifyEvent fOnRankChanged;
  double fVolume = -1;
  double fPan = -2;
  const bool fIsMe;
};

// The script classes TUser, TRating and TResources with their member handlers, and the ROLE_
// constants.
void RegisterUserScript(THtScriptParser& engine);

} // namespace qev::client
