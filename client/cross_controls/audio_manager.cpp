// The sound cache and the sound model up to where an output takes over.
#include "client/cross_controls/audio_manager.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/image_manager.h"
#include "common/utf.h"
#include "platform/files.h"

#include <algorithm>

namespace qev::client {

// Keeps sounds by name and works out what each would play at. TAudioManager::Sounds finds or makes
// a TSound, renews its use time and then sweeps out idle entries. A sound reads the clock, master
// volume and pan, active flag and output from its manager. Play before loading ends only records
// the wish, which LoadDone carries out once it brings a channel; transport calls reach the output
// only with a channel.
bool SoundInputReady = false;
bool SoundOutputReady = false;
bool SoundLoadReady = false;

// The size is fixed here and in the header, so both change with the list: too few entries would
// leave null pointers at the end. File names are relative to a sounds folder, some in its "games"
// subfolder.
const TSoundName StandardSounds[52] = {
    {u"SND_ERROR", u"error.ogg"},
    {u"SND_OFFLINE", u"offline.ogg"},
    {u"SND_PHONE_CALL", u"phone_call.ogg"},
    {u"SND_DRAW", u"games/draw.ogg"},
    {u"SND_CLOCK", u"clock.ogg"},
    {u"SND_GIVEUP", u"games/giveup.ogg"},
    {u"SND_TIMEOUT", u"games/timeout.ogg"},
    {u"SND_WAKE", u"games/wake.ogg"},
    {u"SND_QUESTION", u"question.ogg"},
    {u"SND_AUTHORIZE", u"authorize.ogg"},
    {u"SND_FRIEND_OFFLINE", u"friend_offline.ogg"},
    {u"SND_FRIEND_ONLINE", u"friend_online.ogg"},
    {u"SND_FRIEND_WAIT", u"friend_wait.ogg"},
    {u"SND_FRIEND_REQUEST", u"friend_request.ogg"},
    {u"SND_REQUEST", u"request.ogg"},
    {u"SND_CLICK", u"click.ogg"},
    {u"SND_LOGO", u"logo.ogg"},
    {u"SND_NOTIFICATION", u"notification.ogg"},
    {u"SND_UPDATER", u"updater.ogg"},
    {u"SND_voice_message", u"voice_message.ogg"},
    {u"SND_record_start", u"record_start.ogg"},
    {u"SND_RECORD_STOP", u"record_stop.ogg"},
    {u"SND_MANAGER", u"manager.ogg"},
    {u"SND_MESSAGE_IN", u"message_in.ogg"},
    {u"SND_MESSAGE_OUT", u"message_out.ogg"},
    {u"SND_START_GAME", u"games/start.ogg"},
    {u"SND_OVER_GAME", u"games/over.ogg"},
    {u"SND_OPEN_GAME", u"games/open.ogg"},
    {u"SND_USER_CONNECTED", u"user_connected.ogg"},
    {u"SND_USER_DISCONNECTED", u"user_disconnected.ogg"},
    {u"SND_PLAYER", u"player.ogg"},
    {u"SND_PLAYER_SUSPENDED", u"games/suspended.ogg"},
    {u"SND_ACTIVE_PLAYER_CHANGED", u"games/active.ogg"},
    {u"SND_SKIP", u"games/skip.ogg"},
    {u"SND_PASS", u"games/pass.ogg"},
    {u"SND_SUCCESS", u"games/success.ogg"},
    {u"SND_FAIL", u"games/fail.ogg"},
    {u"SND_SUBSCRIPTION_ON", u"subscription_on.ogg"},
    {u"SND_SUBSCRIPTION_OFF", u"subscription_off.ogg"},
    {u"SND_CHAT_ON", u"chat_on.ogg"},
    {u"SND_CHAT_OFF", u"chat_off.ogg"},
    {u"SND_VIEWER_ONLY_ON", u"viewer_only_on.ogg"},
    {u"SND_VIEWER_ONLY_OFF", u"viewer_only_off.ogg"},
    {u"SND_CAP_ON", u"cap_on.ogg"},
    {u"SND_CAP_OFF", u"cap_off.ogg"},
    {u"SND_EDITOR", u"editor.ogg"},
    {u"SND_WIN", u"games/win.ogg"},
    {u"SND_LOSS", u"games/loss.ogg"},
    {u"SND_RUNITS_PLUS", u"ruplus.ogg"},
    {u"SND_RUNITS_MINUS", u"ruminus.ogg"},
    {u"SND_BEEP_SHORT", u"beep_short.ogg"},
    {u"SND_BEEP_LONG", u"beep_long.ogg"},
};

void AudioInit() {}
void AudioDone() {}

namespace {

// Both bounds count as inside. NaN fails the comparison, so the setters ignore it as they do any
// value out of range.
bool InRange(double value, double low, double high) {
  return value >= low && value <= high;
}

// Makes the cache key, so " click.ogg" and "CLICK.OGG" share one sound. A "#" suffix stays in the
// key, which keeps "click.ogg#1" and "click.ogg#2" apart although both have the name "click.ogg".
std::u16string SoundKey(std::u16string_view name) {
  return UpperAscii(TrimStr(name));
}

} // namespace

// The manager is kept by reference and asked for its clock, master values and output, so it must
// outlive any use of the sound. Volume and pan are stored unchecked here, unlike in the later
// setters.
TSound::TSound(TAudioManager& aOwner, std::u16string_view /*aSNDDir*/, std::u16string_view aName,
               double aFreq, double aVolume, double aPan, uint32_t aFlags)
    : fOwner(aOwner), fFlags(aFlags), fVolume(aVolume), fPan(aPan), fFreq(aFreq),
      fVolumePrev(aVolume), fPanPrev(aPan), fLastUsed(aOwner.Clock().Now()) {
  std::u16string name(aName);
  const std::u16string lower = LowerAscii(TrimStr(name));
  fUrl = lower.starts_with(u"http://") || lower.starts_with(u"https://") ||
         lower.starts_with(u"mms://");
  // Only a URL takes this ending as the FLAC mark; on a file name "#flac" is an ordinary cache
  // suffix.
  if (fUrl && lower.ends_with(u"#flac")) {
    fFlac = true;
    // The mark is cut from the name as given, trailing blanks and all.
    const size_t at = LowerAscii(name).rfind(u"#flac");
    name.erase(at, 5);
  }
  // "#" lets one file be cached as several independent sounds.
  fName = name.substr(0, name.find(u'#'));
  // With an output, a URL sound would start its opening worker here and any other sound would be
  // opened at once (SoundLoadReady); this client opens nothing.
}

// An own volume of 0.5 under a master of 0.5 gives 0.25. The master is read at each call, so a
// change to it counts for sounds already cached.
double TSound::EffectiveVolume() const {
  if (fVolume <= -1)
    return 0;
  return std::clamp(fVolume * fOwner.Volume(), 0.0, 1.0);
}

// A master of 0.5 and an own pan of 0.75 add up to 1.25, which is cut to 1. An own pan of -2
// follows the master alone.
double TSound::EffectivePan() const {
  const double pan = InRange(fPan, -1, 1) ? fOwner.Pan() + fPan : fOwner.Pan();
  return std::clamp(pan, -1.0, 1.0);
}

// The defaults -1 and -2 lie outside the ranges and so keep the present volume and pan. Values in
// range are stored even when nothing can play yet, so a play begun later by LoadDone uses them.
TSound& TSound::Play(bool aOffset, double aVolume, double aPan, double aFreq) {
  if (InRange(aVolume, 0, 1))
    fVolume = aVolume;
  if (InRange(aPan, -1, 1))
    fPan = aPan;
  const double volume = EffectiveVolume();
  const double pan = EffectivePan();
  if (fChannel == 0) {
    // A sound still loading plays when loaded; one that loaded without a channel never will.
    fAutoPlay = !fLoaded;
    return *this;
  }
  // While the manager is inactive the use time is not renewed either, so the sound goes on ageing
  // towards the sweep. A wish recorded during loading meets this check again when LoadDone calls
  // Play.
  if (!fOwner.fActive)
    return *this;
  fLastUsed = fOwner.Clock().Now();
  fVolumePrev = volume;
  fPanPrev = pan;
  fFreq = aFreq;
  if (TSoundOutput* output = fOwner.Output())
    output->Play(fChannel, aOffset);
  return *this;
}

TSound& TSound::SlideVolume(double aValue, uint32_t /*aTime*/) {
  if (InRange(aValue, 0, 1))
    fVolume = aValue;
  if (SoundOutputReady && fChannel != 0) {
    const double volume = EffectiveVolume();
    if (volume != fVolumePrev)
      fVolumePrev = volume;
  }
  return *this;
}

// A value out of range is not ignored, as SlideVolume does, but stored as -2, which returns the
// sound to the master's pan.
TSound& TSound::SlidePan(double aValue, uint32_t /*aTime*/) {
  fPan = InRange(aValue, -1, 1) ? aValue : -2;
  if (SoundOutputReady && fChannel != 0) {
    const double pan = EffectivePan();
    if (pan != fPanPrev)
      fPanPrev = pan;
  }
  return *this;
}

void TSound::Stop() {
  // Comes before the channel check so that stopping a sound still loading cancels its pending
  // play; otherwise LoadDone would start it.
  fAutoPlay = false;
  if (fChannel == 0)
    return;
  fLastUsed = fOwner.Clock().Now();
  if (TSoundOutput* output = fOwner.Output())
    output->Stop(fChannel);
}

void TSound::Pause() {
  fAutoPlay = false;
  if (fChannel == 0)
    return;
  fLastUsed = fOwner.Clock().Now();
  if (TSoundOutput* output = fOwner.Output())
    output->Pause(fChannel);
}

void TSound::Update() {
  fLastUsed = fOwner.Clock().Now();
}

// Without an output this is false, and the sweep then goes by idle time alone.
bool TSound::isPlay() const {
  TSoundOutput* output = fOwner.Output();
  return output && fChannel != 0 && output->IsPlaying(fChannel);
}

// The channel and the loaded flag are set before Play, which would otherwise take the sound as
// still loading and only record the wish again. Play stores the frequency it is given, so the
// sound's own is passed back.
void TSound::LoadDone(uint32_t channel, std::u16string error) {
  fStreamPending = false;
  fError = std::move(error);
  fChannel = channel;
  fLoaded = true;
  if (fAutoPlay && fChannel != 0)
    Play(true, -1, -2, fFreq);
}

// The clock is held by reference and must outlive the manager.
TAudioManager::TAudioManager(const platform::Clock& clock, std::u16string programFolder)
    : fClock(clock), fProgramFolder(std::move(programFolder)) {}

TAudioManager::TAudioManager()
    : TAudioManager(DefaultMediaClock(), common::Utf8ToUtf16(platform::ProgramFolder())) {}

TAudioManager::~TAudioManager() {
  Clear();
}

void TAudioManager::SetVolume(double value) {
  if (InRange(value, 0, 1))
    fVolume = value;
}

void TAudioManager::SetPan(double value) {
  if (InRange(value, -1, 1))
    fPan = value;
}

TSoundRef TAudioManager::Sounds(std::u16string_view name) {
  const std::u16string key = SoundKey(name);
  TSoundRef sound;
  if (const auto it = fIndex.find(key); it != fIndex.end()) {
    sound = fOrder[it->second].second;
    sound->Update();
  } else {
    sound = std::make_shared<TSound>(*this, fSndFolder, name, DefaultFreq, 1.0, 0.0, Flags);
    // The index takes the size before the append, which is the position the new entry is about to
    // get.
    fIndex.emplace(key, fOrder.size());
    fOrder.emplace_back(key, sound);
  }
  // The sound asked for has just been stamped, by Update or its constructor, so this sweep drops
  // others that have gone idle.
  Sweep();
  return sound;
}

// Forgets sounds unused for longer than CacheIdleTime, except those playing.
void TAudioManager::Sweep() {
  const platform::TimePoint now = fClock.Now();
  const size_t before = fOrder.size();
  std::erase_if(fOrder, [&](const auto& entry) {
    return now - entry.second->LastUsed() > CacheIdleTime && !entry.second->isPlay();
  });
  if (fOrder.size() == before)
    return;
  // Erasing shifts the later entries: with the first of three gone, positions 1 and 2 become 0 and
  // 1. The index is therefore rebuilt whole.
  fIndex.clear();
  for (size_t i = 0; i < fOrder.size(); ++i)
    fIndex[fOrder[i].first] = i;
}

// Looks in the cache, the interface's sound folder if one is set, the program's "sounds" folder
// and the resource list, in that order. A cached name is accepted without a look at the disk.
bool TAudioManager::Exists(std::u16string_view aName) const {
  if (fIndex.contains(SoundKey(aName)))
    return true;
  if (!fSndFolder.empty() && FileExistsEx(JoinPathU(fSndFolder, aName)))
    return true;
  if (FileExistsEx(JoinPathU(JoinPathU(fProgramFolder, u"sounds"), aName)))
    return true;
  // The list is compared exactly, so its entries must already have the form ToResourceName gives.
  const std::u16string key = ToResourceName(aName);
  return std::find(SoundResources.begin(), SoundResources.end(), key) != SoundResources.end();
}

// Both go together, since the index holds positions in the list.
void TAudioManager::Clear() {
  fOrder.clear();
  fIndex.clear();
}

// Gives the trimmed upper-case keys, not the names as asked for, in the order the sounds were
// added; the sweep keeps that order.
std::vector<std::u16string> TAudioManager::Keys() const {
  std::vector<std::u16string> keys;
  for (const auto& entry : fOrder)
    keys.push_back(entry.first);
  return keys;
}

} // namespace qev::client
