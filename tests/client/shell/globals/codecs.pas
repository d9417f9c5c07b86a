// Base64 with line breaks as "%", digests of the last argument, encryption that only the same
// password undoes, and the equality that wants equal types.
var secret: string;
begin
  console.log(enBase64('hello'), deBase64(enBase64('ёлка')));
  console.log(md5(''), md5('first', 'abc'));
  secret := encryptString('top secret', 'key');
  console.log(secret <> 'top secret', decryptString(secret, 'key'));
  console.log(decryptString(secret, 'other') = 'top secret');
  console.log(equals(1, 1), equals(1, '1'), equals(1), equals('x', 'x', 'x'), equals(1.0, 1));
end;
// expect: aGVsbG8= ёлка
// expect: D41D8CD98F00B204E9800998ECF8427E 900150983CD24FB0D6963F7D28E17F72
// expect: True top secret
// expect: False
// expect: True False False True False
