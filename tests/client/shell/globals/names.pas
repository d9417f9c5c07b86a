// Nicknames checked as the sign-up form checks them, the constants, and the language keys of
// user roles.
begin
  console.log('[' + checkNickname('Good Name') + ']', checkNickname('ab'));
  console.log(checkNickname('-abc'), checkNickname('a  bc'), checkNickname('ab!c'));
  console.log(g_male, g_female, g_neuter, g_plural, g_yourself);
  console.log(qev_version_str, qev_version_num, NOTIFICATION_NOTIFICATION);
  console.log(userRoleToStr(2), userRoleToStr(4), userRoleToStr(0));
end;
// expect: [] too_short#nickname
// expect: simbol_begin#nickname too_many_whitespaces#nickname nickname_request#nickname
// expect: 0 1 2 3 4
// expect: 1.1.0.2 16842754 notification
// expect: userrole_moder userrole_manager userrole_user
