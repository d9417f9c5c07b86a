// Scripts drive further engines, and objects are written as XML from their properties; an
// error inside a nested engine reaches the script that ran it.
e := THtScriptParser.Create('function Twice(x): integer; begin result := x * 2; end; y := 21;');
e.Run();
console.log(e.GetVar('y'), e.RunFunction('Twice', [5]), e.Evaluate('y + 1'));
l := TStringList.Create();
l.Add('x');
l.Sorted := true;
x := ObjecttoXML(l);
console.log(x.Name, x.FindNode('COUNT').Text, x.FindNode('SORTED').Text, x.FindNode('COMMATEXT').Text);
n := THtNode.Create();
n.Name := 'inner';
console.log(ObjecttoXML(n, false, nil, false).AsXML());
e2 := THtScriptParser.Create('raise Exception.Create(''inner failure'');');
e2.Run();
// expect: 21 10 22
// expect: TStringList 1 True x
// expect: <THtNode><Count>0</Count><InnerText/><Kind/><Name>inner</Name><Text/></THtNode>
// expect error: inner failure
