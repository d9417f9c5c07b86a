// Documents: XML, JSON and HTML read into nodes, read back, written as XML and JSON; bad JSON
// is a script error.
x := THtXMLNode.Create('<root a="1"><item>one</item><item k="v">two</item></root>');
console.log(x.Name, x.Attr['a'], x.Count, x[1].Text, x.FindNode('item').Text, x[1].Attr['k']);
x[0].Attr['n'] := '5';
console.log(x.AsXML());
j := JSONParse('{"name": "qev", "list": [1, 2.5, "x"], "ok": true, "none": null}');
console.log(j.FindNode('name').Text, j.FindNode('list').Count, j.FindNode('list')[1].Kind);
console.log(j.AsJSON());
h := THtmlNode.Parse('<html><body><p class="x">Hello <b>world</b></p><br></body></html>');
console.log(h.FindNode('p').Attr['class'], h.FindNode('p').InnerText, h.FindNode('b').Parent.Name);
bad := JSONParse('{"a": ');
// expect: root 1 2 two one v
// expect: <root a="1"><item n="5">one</item><item k="v">two</item></root>
// expect: qev 3 number
// expect: {"list":[1,2.5,"x"],"name":"qev","none":null,"ok":true}
// expect: x Hello world p
// expect error: JSON: the text is not valid JSON
