// Run by posewright --no-gui with the example's plug-in folder: the classes
// are registered and the action does its job.
if (typeof KxHelloAction != "function" || typeof KxHelloPane != "function")
    throw "the Hello plug-in's classes are not registered";
var action = new KxHelloAction();
Scene.setPrimarySelection(null);
action.executeAction();
if (Scene.getPrimarySelection() == null)
    throw "Select First Node selected nothing";
print("hello plug-in: " + new KxHelloPane().getText());
