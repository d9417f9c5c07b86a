// Collections make their items of the item class they were created with; the items know their
// collection and place, and the default property reaches them by index.
c := TCollection.Create(TCollectionItem);
a := c.Add();
b := c.Add();
console.log(c.Count, c[0] = a, c.Items[1] = b, b.Index, b.ID, b.Collection = c);
console.log(c.ItemClass = TCollectionItem);
x := c.Insert(1);
console.log(c.Count, x.Index, b.Index, x.ID, c[1] = x);
c.Delete(0);
console.log(c.Count, x.Index, b.Index, c[0] = x, Assigned(a));
c.Clear();
console.log(c.Count, Assigned(x), Assigned(b));
y := c.Add();
console.log(c.Count, y.Index, y.ID);
console.log(c[1]);
// expect: 2 True True 1 1 True
// expect: True
// expect: 3 1 2 2 True
// expect: 2 0 1 True False
// expect: 0 False False
// expect: 1 0 3
// expect error: List index out of bounds (1)
