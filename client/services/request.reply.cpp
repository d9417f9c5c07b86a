// The reply object of script requests and its script class.
#include "client/services/request.reply.h"

#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"

namespace qev::client {

// Passes the outcome of a request on to a handler. Callback wraps the object for TRequest, and
// each status that arrives while it is held goes to DoReply, which filters it, stores the values
// and hands the object over. Scripts then read those values as UTF-16.
TRequestReply::TRequestReply(bool deliverFailures, TRequestReplyEvent handler)
    : fDeliverFailures(deliverFailures), fHandler(std::move(handler)) {}

void TRequestReply::DoReply(TRequestStatus status, const std::string& id,
                            const std::string& reply) {
  if (!fHandler || !(status == rsSuccess || (status == rsFail && fDeliverFailures))) {
    return;
  }
  fStatus = status;
  fID = id;
  fData = reply;
  fHandler(*this);
}

TRequestEvent TRequestReply::Callback(std::unique_ptr<TRequestReply> reply) {
  // Shared, because a request's callback is copied (TRequestEvent is a std::function); every
  // copy drops the same object.
  auto held = std::make_shared<std::shared_ptr<TRequestReply>>(std::move(reply));
  return [held](TRequestStatus status, const std::string& id, const std::string& text) {
    // This second reference keeps the object alive through DoReply once the shared one is gone.
    // Releasing before the call means that a nested call from the handler already finds nothing.
    std::shared_ptr<TRequestReply> reply = *held;
    if (!reply) {
      return;
    }
    if (status != rsWait) {
      held->reset();
    }
    reply->DoReply(status, id, text);
  };
}

void RegisterRequestReplyScript(THtScriptParser& engine) {
  // The order follows TRequestStatus, because `status` reaches scripts as a plain integer: rsFail
  // reads as 2.
  RegisterEnum(engine, {u"rsWait", u"rsSuccess", u"rsFail"});
  RegisterScriptClass<TRequestReply>(u"TRequestReply", engine)
      .Constructor(u"Create()", [] { return std::make_unique<TRequestReply>(false, nullptr); })
      .Property(u"status", u"integer",
                [](TRequestReply& self) { return static_cast<int32_t>(self.status()); })
      .Property(u"ID", u"string",
                [](TRequestReply& self) { return common::Utf8ToUtf16(self.ID()); })
      .Property(u"Data", u"string",
                [](TRequestReply& self) { return common::Utf8ToUtf16(self.Data()); });
}

} // namespace qev::client
