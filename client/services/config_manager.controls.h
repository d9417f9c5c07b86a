// The link between a settings parameter and the control that shows it, shared by the settings'
// own controls and the controls that scripts hand to a parameter.
#pragma once

#include "client/cross_controls/CC.control.h"
#include "client/services/config_manager.h"

namespace qev::client {

// Whichever of the parameter and the control goes first lets go of the other, and the link goes
// with it.
class TParamControl final : public TConfigParamView, public TControlParamBinding {
public:
  // Links the two, after each has let go of what it showed or was shown by before: a control
  // shows one parameter, a parameter has one control.
  static void Bind(TConfigParam& param, TControl& control) {
    if (param.Control())
      param.Control()->DetachParam();
    param.setControl(nullptr);
    if (control.fConfigParam)
      control.fConfigParam->ControlGone(control);
    new TParamControl(param, control);
  }
  TConfigParam* Param() const { return fParam; }
  TObject* ViewObject() override { return fControl; }
  void DetachParam() override {
    fControl->fConfigParam = nullptr;
    delete this;
  }
  void ControlGone(TControl&) override {
    fParam->setControl(nullptr);
    delete this;
  }

private:
  TParamControl(TConfigParam& param, TControl& control) : fParam(&param), fControl(&control) {
    control.fConfigParam = this;
    param.setControl(this);
  }
  TConfigParam* fParam;
  TControl* fControl;
};

} // namespace qev::client
