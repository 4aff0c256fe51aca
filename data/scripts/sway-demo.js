// Fills the selected figure's first Sway layer with four poses (one with an
// image, one disabled) and switches to Preview, so the control point can be
// dragged between them right away.
// posewright --figure data/demo-figure.json --script data/scripts/sway-demo.js
var figure = Scene.getPrimarySelection();
var pane = MainWindow.getPaneMgr().findPane("KxSwayPane");
if (figure == null || pane == null)
    throw new Error("select a figure and load the Sway plug-in first");

function rot(bone, axis, degrees) {
    var b = figure.findBone(bone);
    var control = axis == "x" ? b.getXRotControl() : axis == "y" ? b.getYRotControl() : b.getZRotControl();
    control.setStaticValue(degrees);
}

function pose(lArm, rArm, bend, knees, smile) {
    rot("lShoulder", "z", lArm);
    rot("rShoulder", "z", -rArm);
    rot("abdomen", "x", bend);
    rot("lThigh", "x", -knees);
    rot("rThigh", "x", -knees);
    rot("lShin", "x", 2 * knees);
    rot("rShin", "x", 2 * knees);
    figure.getObject().findModifier("Smile").getValueChannel().setStaticValue(smile);
}

pane.setMode(0);
var layer = pane.getActiveLayer();
var folder = getScriptFileName().replace(/[^\/]*$/, "");

pose(0, 0, 0, 0, 0);
layer.addPose(-70, -50);
pose(70, 70, 0, 0, 1);
var armsUp = layer.addPose(70, -50);
armsUp.setImagePath(folder + "../images/arms-up.png");
pose(-20, 40, 30, 40, 0.3);
layer.addPose(0, 60);
pose(-60, -60, -20, 0, 0);
layer.addPose(-80, 50).setDisabled(true);

pose(0, 0, 0, 0, 0);
layer.zoomToFit();
pane.setMode(1);
