// A collection owns its items: the script cannot free one, and freeing the collection frees
// them all, so references to them read as nil.
c := TCollection.Create(TCollectionItem);
a := c.Add();
b := c[0];
b.free;
console.log(c.Count, Assigned(a), Assigned(b));
c.free;
console.log(Assigned(a), Assigned(c));
d := TCollection.Create(TStringList);
// expect: 1 True False
// expect: False False
// expect error: TCollectionItem class expected
