// Selector queries over an HTML document: by tag, class, id, attribute and descendant, through
// JQuery and the $ form, which searches the variable document.
document := THtmlNode.Parse('<html><body><div id="m" class="box big"><p>a</p><p class="x">b</p></div>' +
  '<p lang="en">c</p><a href="/q">link</a></body></html>');
console.log($('p').Count, $('div p').Count, $('.x')[0].Text, $('#m').Count, $('.box.big').Count);
console.log($('[lang=en]')[0].Text, $('a[href]')[0].Attr['href'], JQuery(document, 'div .x').Count);
for n in $('p') do
  console.log(n.Text);
console.log($('p:first').Count);
// expect: 3 2 b 1 1
// expect: c /q 1
// expect: a
// expect: b
// expect: c
// expect error: Selector: unexpected character
