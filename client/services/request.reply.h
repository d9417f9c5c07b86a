// The reply of a script's request as the script sees it: the sender of its reply handler, with
// the status, the request's id text and the reply text. The shell makes one per request that has
// a script handler; rooms that answer locally fill it themselves.
#pragma once

#include "client/scripter/htscriptparse.values.h"
#include "client/services/request.thread.h"

#include <functional>
#include <memory>
#include <string>

namespace qev::client {

class TRequestReply;
using TRequestReplyEvent = std::function<void(TRequestReply& sender)>;

class TRequestReply : public TObject {
public:
  // Failures reach the handler only when `deliverFailures` is set (an asynchronous request).
  TRequestReply(bool deliverFailures, TRequestReplyEvent handler);
  std::u16string ClassName() const override { return u"TRequestReply"; }

  // The request's reply callback: with a handler, a success (or a failure, when failures are
  // delivered) is stored and handed to the handler.
  void DoReply(TRequestStatus status, const std::string& id, const std::string& reply);
  void SetData(std::string data) { fData = std::move(data); }

  TRequestStatus status() const { return fStatus; }
  const std::string& ID() const { return fID; }
  const std::string& Data() const { return fData; }

  // The callback to give TRequest::SendRequest: it holds the reply object and lets it go once a
  // final status (success or failure) has been through DoReply, whether or not the handler ran;
  // later calls do nothing.
  static TRequestEvent Callback(std::unique_ptr<TRequestReply> reply);

private:
  bool fDeliverFailures;
  TRequestReplyEvent fHandler;
  TRequestStatus fStatus = rsSuccess;
  std::string fID;
  std::string fData;
};

class THtScriptParser;
// The script class TRequestReply (constructor "Create()", the read-only `status`, `ID` and
// `Data`) and the enumeration TRequestStatus.
void RegisterRequestReplyScript(THtScriptParser& engine);

} // namespace qev::client
