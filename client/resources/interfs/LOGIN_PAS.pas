// The sign-in screen of the main window, in two steps: the phone number, then the confirmation
// code the service sends to it. With at most one start parameter it asks for the number; the
// main window starts it again with an information key and the number (without "+") when the
// service wants the code.
var
  step: integer;
  firstParam, number: string;
  exhausted: boolean;
  stepStart: TDateTime;
  info, termsLabel, phoneLabel, codeLabel, altauthLabel: TLabel;
  phoneEdit, codeEdit: TTextEdit;
  languages: TComboBox;
  translit, privacy: TCheckBox;
  nextButton, forgetButton, cancelButton, vkButton, sberButton: TButton;
  content0, content2, footer, alterAuth, terms: TContainer;
  support: TMenuItemList;
  i: integer;

// An edit measured for the longest text it takes is wider than the main window: it takes the
// window's width instead, at the height of a line.
procedure FitToWindow(edit: TTextEdit);
begin
  edit.Autosize := false;
  edit.AlignSelf := alStretch;
  edit.MinHeight := 25;
end;

procedure PlayError;
begin
  gAudio[SND_ERROR].play();
end;

function FieldText(key: string): string;
begin
  result := Format(lang.get('error_please_fill_field'), [lang.get(key)]);
end;

function HasConsent: boolean;
begin
  if privacy <> nil then
    result := privacy.checked
  else
    result := conf.init.accept_of_privacy;
end;

// Without the consent nothing is sent: the user is taken to the check box and told why, which
// the error sound alone does not say (the focus may be on the box already).
function ConsentGiven: boolean;
begin
  result := HasConsent();
  if result then
    exit;
  PlayError();
  if privacy <> nil then
    privacy.setFocus();
  self.announcement(lang.get('error_accept_of_privacy'));
end;

procedure OnOffline(Sender: TObject);
begin
  conf.init.offline := true;
  conf.save();
end;

procedure OnSite(Sender: TObject);
begin
  openUrl(_http + _host + '/contact-us');
end;

procedure OnSupportMail(Sender: TObject);
begin
  openUrl('mailto:support@' + _host);
end;

procedure OnShowKeyboard(Sender: TObject);
begin
  self.JustifyContent := jcFlexStart;
end;

procedure OnHideKeyboard(Sender: TObject);
begin
  self.JustifyContent := jcCenter;
end;

procedure OnLanguageChanged(Sender: TObject);
begin
  if languages.ItemIndex = conf.init.language then
    exit;
  conf.init.language := languages.ItemIndex;
  conf.save();
  self.restart(['language']);
end;

procedure OnTranslitClick(Sender: TObject);
begin
  conf.init.translit_symbols := translit.checked;
  conf.save();
  lang.reinit();
  self.restart(['transliteration']);
end;

procedure OnPhoneChanged(Sender: TObject);
begin
  if forgetButton <> nil then
    forgetButton.enabled := self.authKeyExists(LeaveOnlyNumbers(phoneEdit.Text));
end;

procedure OnPrivacyClick(Sender: TObject);
begin
  conf.init.accept_of_privacy := privacy.checked;
  conf.save();
end;

procedure SignInWithPhone;
var
  typed: string;
begin
  if not ConsentGiven() then
    exit;
  typed := Trim(phoneEdit.Text);
  if (typed = '') or (typed = '+') then begin
    PlayError();
    self.announcement(FieldText('phone_number'));
    phoneEdit.setFocus();
    exit;
  end;
  if length(LeaveOnlyNumbers(typed)) < 8 then begin
    PlayError();
    self.announcement(lang.get('error_incorrect_phone_number'));
    phoneEdit.setFocus();
    exit;
  end;
  conf.save();
  phoneEdit.readOnly := true;
  if languages <> nil then begin
    languages.enabled := false;
    translit.enabled := false;
  end;
  forgetButton.enabled := false;
  // A disabled button gives its focus to the next one, the way out ("Cancel"), which a second
  // Space would press: the focus waits on the number instead.
  phoneEdit.setFocus();
  nextButton.Caption := lang.get('please_wait');
  nextButton.enabled := false;
  self.login(LeaveOnlyNumbers(typed));
end;

procedure SignInWithCode;
var
  code: string;
  c: integer;
  complete: boolean;
begin
  // Whole seconds, counted from milliseconds so that a day's fraction rounds no second away.
  c := Round((Now() - stepStart) * 86400000) div 1000;
  code := codeEdit.Text;
  complete := (length(code) = 4) and (LeaveOnlyNumbers(code) = code);
  if (c >= 60) and not complete then begin
    self.start('wait', []);
    self.login(number, 0);
    exit;
  end;
  if complete then begin
    self.start('wait', []);
    self.login(number, StrToInt(code));
    exit;
  end;
  PlayError();
  codeEdit.setFocus();
  if c < 60 then
    self.announcement(lang.get('error_resend', g_female, 60 - c), 1000 or (1000 shl 16))
  else if code = '' then
    self.announcement(FieldText('confirmation_code'))
  else
    self.announcement(lang.get('confirmation_code_info'));
end;

procedure OnNext(Sender: TObject);
begin
  if step = 1 then
    SignInWithPhone()
  else if not exhausted then
    SignInWithCode();
end;

procedure OnForget(Sender: TObject);
var
  number: string;
begin
  if step <> 1 then begin
    self.restart([]);
    exit;
  end;
  number := LeaveOnlyNumbers(phoneEdit.Text);
  self.RemoveAuthKey(number);
  phoneEdit.Text := '+';
  // The button goes as it is pressed: the user is taken to the number he may type anew, not
  // left to wherever the focus falls (Cancel, which closes the window).
  phoneEdit.setFocus();
  forgetButton.enabled := false;
  conf.init.lastauth := '';
  conf.save();
  // The button goes as it is pressed, and nothing else would tell the user what it did.
  self.announcement(Format(lang.get('number_forgotten'), ['+' + number]));
end;

procedure OnCancel(Sender: TObject);
begin
  self.Close();
end;

procedure OnCodeChanged(Sender: TObject);
begin
  if length(LeaveOnlyNumbers(codeEdit.Text)) < 4 then
    nextButton.Caption := lang.get('resend')
  else begin
    nextButton.Caption := lang.get('next');
    nextButton.setFocus();
  end;
end;

procedure OnAltAuthReply(Sender: TAltAuth);
begin
  if pos('https://', Sender.Reply) = 1 then
    openUrl(Sender.Reply)
  else
    self.showMessage(Sender.Reply);
end;

procedure OnAltAuthError(Sender: TAltAuth);
begin
  vkButton.enabled := true;
  sberButton.enabled := true;
  PlayError();
  self.announcement(Sender.Error, 3000);
end;

procedure StartAltAuth(button: TButton; mode: integer);
begin
  if not ConsentGiven() then
    exit;
  button.enabled := false;
  self.altauth(mode, @OnAltAuthReply, @OnAltAuthError);
end;

procedure OnVkId(Sender: TObject);
begin
  StartAltAuth(vkButton, amVKId);
end;

procedure OnSberId(Sender: TObject);
begin
  StartAltAuth(sberButton, amSberId);
end;

procedure OnTerms(Sender: TObject);
begin
  openUrl('https://' + _host + '/terms/terms');
end;

procedure OnPrivacyPolicy(Sender: TObject);
begin
  openUrl('https://' + _host + '/terms/privacy-policy');
end;

procedure OnShow(Sender: TObject);
begin
  if step = 2 then begin
    if exhausted then begin
      info.Announcement('', 0);
      if cancelButton <> nil then
        cancelButton.setFocus();
    end else begin
      codeEdit.setFocus();
      info.Announcement('', 2000 shl 16);
    end;
    exit;
  end;
  if firstParam = 'language' then
    languages.setFocus()
  else if firstParam = 'transliteration' then
    translit.setFocus()
  else
    phoneEdit.setFocus();
  if (firstParam <> 'language') and (firstParam <> 'transliteration') then
    info.Announcement('', 1000 shl 16);
end;

// --- The screen -------------------------------------------------------------------------------

exhausted := false;
info := nil;
phoneEdit := nil;
codeEdit := nil;
languages := nil;
translit := nil;
privacy := nil;
forgetButton := nil;
cancelButton := nil;

if self.countParams > 1 then
  step := 2
else
  step := 1;
firstParam := '';
if self.countParams > 0 then
  firstParam := VarToStr(self.params(0));
if step = 2 then
  number := LeaveOnlyNumbers(VarToStr(self.params(1)));

self.statusbar[0] := '';
self.statusbar[1] := '';
self.statusbar[2] := '';
if not conf.init.paramexists('welcome') then
  conf.init.addlocalparam('welcome', cpInt, 0);
conf.init.welcome := 0;
conf.save();
self.FlexDirection := fdColumn;
self.JustifyContent := jcCenter;
self.AlignItems := alCenter;
self.FlexGrow := 1;

self.Title := 'title';
self.Subtitle := '';
info := self.addLabel('info', true);
info.MinHeight := 50;
info.AlignSelf := alStretch;
// A parameter that names no text of the language (the "1" of a page that gave way to this
// screen) tells no information: the description stands instead.
if (firstParam <> '') and (firstParam <> 'language') and (firstParam <> 'transliteration') and
  lang.exists(firstParam) then
  info.Caption := lang.get(firstParam)
else
  info.Caption := lang.get('desc');
if not conf.init.paramexists('attempts') then
  conf.init.addlocalparam('attempts', cpUInt, 0);
conf.load();
if not platform.isLibrary then
  self.Menu.addItem('offline', 'shift+esc').onClick := @OnOffline;
support := self.Menu.addList('technical_support');
support.addItem('site').onClick := @OnSite;
support.addItem('support_mail').onClick := @OnSupportMail;
self.onShowKeyboard := @OnShowKeyboard;
self.onHideKeyboard := @OnHideKeyboard;

if step = 1 then begin
  conf.init.attempts := 0;
  conf.save();
  gAudio[SND_OFFLINE].Stop();
  if not platform.isLibrary then begin
    content0 := self.addPanel('content0', true);
    content0.FlexDirection := fdColumn;
    content0.addLabel('language');
    languages := content0.addcombobox('languages');
    for i := 0 to lang.Count - 1 do
      languages.add(lang.translit(lang.titlefromindex(i)));
    languages.ItemIndex := conf.init.language;
    languages.onChanged := @OnLanguageChanged;
    translit := content0.addCheckBox('translit_symbols', conf.init.translit_symbols);
    translit.onClick := @OnTranslitClick;
  end;
  phoneLabel := self.addLabel('phone_number');
  phoneEdit := self.addtextedit('edit_phone', '+' + userName(), ktPhonePad, 1,
    length(userName()));
  FitToWindow(phoneEdit);
  phoneLabel.focusControl := phoneEdit;
  phoneEdit.maxLength := 20;
  phoneEdit.onChanged := @OnPhoneChanged;
  phoneEdit.OnReturnKeyPressed := @OnNext;
  if self.countParams = 0 then
    gAudio[SND_AUTHORIZE].play();
  privacy := self.addCheckBox('accept_of_privacy', conf.init.accept_of_privacy);
  privacy.fontSize := 8;
  // The whole width: the box before the text takes more room than the text's measure leaves.
  privacy.AlignSelf := alStretch;
  privacy.onClick := @OnPrivacyClick;
end else begin
  conf.init.attempts := conf.init.attempts + 1;
  conf.save();
  exhausted := conf.init.attempts >= 4;
  if exhausted then begin
    PlayError();
    info.Caption := lang.get('confirmation_code_no_attempts', g_male, 1);
  end else begin
    stepStart := Now();
    gAudio[SND_PHONE_CALL].play();
    phoneLabel := self.addLabel('phone_number');
    phoneEdit := self.addtextedit('phone_edit', '+' + number);
    FitToWindow(phoneEdit);
    phoneLabel.focusControl := phoneEdit;
    phoneEdit.readOnly := true;
    content2 := self.addPanel('content2', true);
    content2.FlexDirection := fdColumn;
    codeLabel := content2.addLabel('confirmation_code');
    codeEdit := content2.addtextedit('code_edit', '', ktNumberPad);
    codeLabel.focusControl := codeEdit;
    codeEdit.maxLength := 4;
    codeEdit.onChanged := @OnCodeChanged;
    codeEdit.OnReturnKeyPressed := @OnNext;
  end;
end;

footer := self.addPanel('footer', true);
footer.FlexDirection := fdRow;
// Buttons that do not fit beside each other go on to a line of their own.
footer.FlexWrap := fwEnable;
footer.JustifyContent := jcCenter;
nextButton := footer.addButton('next', not exhausted);
if step = 2 then
  nextButton.Caption := lang.get('resend')
else
  nextButton.Caption := '  ' + lang.get('next') + '   ';
nextButton.Default := true;
nextButton.onClick := @OnNext;
if phoneEdit <> nil then begin
  forgetButton := footer.addButton('forget_me');
  if step = 1 then
    OnPhoneChanged(phoneEdit)
  else
    forgetButton.Caption := lang.get('back');
  forgetButton.onClick := @OnForget;
end;
if platform.isDeskTop then begin
  cancelButton := footer.addButton('cancel');
  if exhausted then
    cancelButton.Caption := lang.get('close');
  cancelButton.Cancel := true;
  cancelButton.onClick := @OnCancel;
end;

alterAuth := self.addPanel('alter_auth', true);
alterAuth.Caption := lang.get('altauth');
alterAuth.FlexDirection := fdColumn;
// Across the window, so that its text wraps on the window's width rather than the buttons'.
alterAuth.AlignSelf := alStretch;
altauthLabel := alterAuth.addLabel('altauth', true);
altauthLabel.AlignSelf := alStretch;
altauthLabel.MinHeight := 34;
vkButton := alterAuth.addButton('vk_id');
vkButton.Caption := 'VK ID';
vkButton.onClick := @OnVkId;
sberButton := alterAuth.addButton('sber_id');
sberButton.Caption := 'Sber ID';
sberButton.onClick := @OnSberId;

terms := self.addPanel('terms', true);
terms.Caption := lang.get('accept_of_terms');
// The buttons above the text, across the window: side by side they leave it no room.
terms.FlexDirection := fdColumn;
terms.AlignSelf := alStretch;
terms.addButton('terms').onClick := @OnTerms;
terms.addButton('privacy').onClick := @OnPrivacyPolicy;
termsLabel := terms.addLabel('accept_of_terms', true);
termsLabel.fontSize := 8;
termsLabel.AlignSelf := alStretch;
termsLabel.MinHeight := 40;

self.OnShow := @OnShow;
