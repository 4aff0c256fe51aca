// Reads and sets values of the selected figure, then prints them.
// posewright --no-gui --figure data/demo-figure.json --script data/scripts/headless-example.js
var figure = Scene.getPrimarySelection();
var head = figure.findBone("head");
var bend = head.getXRotControl();
print("figure:", figure.getLabel(), "with", figure.getNumBones(), "bones");
print("head bend at frame 0:", bend.getValue(0));
bend.setValue(0, 0);
bend.setValue(25, 30 * Scene.getTimeStep());
print("head bend at frame 15:", bend.getValue(15 * Scene.getTimeStep()));
var smile = figure.getObject().findModifier("Smile").getValueChannel();
smile.setStaticValue(0.5);
print("smile:", smile.getValue());
