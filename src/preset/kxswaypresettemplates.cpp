/*
 * Holds the three fixed pieces of a preset script and returns each as a QString. The first ends
 * inside an array literal and the second starts by closing it, so the layer names belong between
 * them; the third opens createLayers and leaves it open for the generated lines. When the script
 * runs, the last line of the second piece starts it: the dialog or the silent path settles the
 * options, begin reads them and calls createLayers. The pieces rely on each other's names and
 * brackets and have to be changed together.
 */
#include "kxswaypresettemplates.h"

// The fixed texts around the generated lines, indented with one tab per
// level and ending lines with a line feed.

namespace {

// Widgets carry the options even when no dialog is shown. doCommon builds them and sets the
// defaults, doNoDialog reads the preferred options only with Shift, and doDialog reads them before
// it opens. A key that was never stored leaves the default, so a first Shift + click acts like a
// plain click. From List is not among the stored options: without the dialog the list view has no
// rows, and a restored check would leave no layers to create. getSelectedItems keeps positions, so
// A, B and C with B unchecked give A, undefined, C.
const char TemplateA[] = R"js(// Sway Preset: rebuilds Sway layers and their pose dots on the figure that
// is selected in the scene. Run it from Posewright's File > Run Script.
//   Click            : run with the default options.
//   Click + Shift    : run with the preferred options.
//   Click + Ctrl/Cmd : open the dialog.

var g_sTOOL_NAME = "Sway Preset";
var g_oFILE = new KxFile( getScriptFileName() );
var g_sSCRIPT_NAME = g_oFILE.baseName() + "." + g_oFILE.extension();
var g_bSHIFT_PRESSED = shiftPressed();
var g_bCONTROL_PRESSED = ctrlPressed();

var g_nMARGIN = 5;
var g_nSPACING = 5;
var g_nMIN_BTN_WIDTH = 80;
var g_nMAX_BTN_HEIGHT = 20;
var g_nWIDGET_WIDTH = 190;

var g_sREPLACE_ALL = "Replace All Layers";
var g_sADD = "Add to Layers";

var g_oSETTINGS = new KxSettingsHelper();
var g_oUI = new KsInterface();
var g_oACTIONS = new KsActions();
var g_oPresetHelper = new KxPresetHelper();
var g_oStringHelper = new KxStringHelper();

/*********************************************************************/
// KsInterface: the preset's dialog
/*********************************************************************/
function KsInterface(){
	this.m_aCheckBoxes = [];
	this.m_aLineEdits = [];
	this.m_aComboBoxes = [];
}

/*********************************************************************/
KsInterface.prototype.optionKey = function( sName ){
	return g_oStringHelper.removeBlanks( g_sTOOL_NAME ) + sName;
}

/*********************************************************************/
KsInterface.prototype.makeButton = function( sText, sToolTip, sWhatsThis ){
	var wButton = new KxPushButton( sText );
	wButton.minimumWidth = g_nMIN_BTN_WIDTH;
	wButton.maximumHeight = g_nMAX_BTN_HEIGHT;
	wButton.toolTip = sToolTip;
	wButton.whatsThis = sWhatsThis;
	return wButton;
}

/*********************************************************************/
KsInterface.prototype.doCommon = function(){
	this.m_aCheckBoxes = [];
	this.m_aLineEdits = [];
	this.m_aComboBoxes = [];

	this.m_wDialog = new KxDialog( g_sTOOL_NAME );
	this.m_wDialog.setMargin( g_nMARGIN );
	this.m_wDialog.setSpacing( g_nSPACING );

	this.m_wTabs = new KxTabWidget();
	this.m_wDialog.addWidget( this.m_wTabs );

	// Options page
	this.m_wOptionsPage = new KxWidget();
	this.m_wOptionsPage.setMargin( g_nMARGIN );
	this.m_wOptionsPage.setSpacing( g_nSPACING );

	this.m_wActionGroup = new KxWidget();
	this.m_wActionGroup.setHorizontal( true );
	this.m_wActionGroup.setSpacing( g_nSPACING );
	this.m_wActionLabel = new KxLabel( "Action :" );
	this.m_wActionGroup.addWidget( this.m_wActionLabel );
	this.m_wActionCombo = new KxComboBox();
	this.m_wActionCombo.addItem( g_sADD );
	this.m_wActionCombo.addItem( g_sREPLACE_ALL );
	this.m_wActionCombo.minimumWidth = g_nWIDGET_WIDTH;
	this.m_wActionCombo.whatsThis = "<b>Add to Layers</b> keeps the layers the figure has and adds the preset's layers to them. "
		+ "<b>Replace All Layers</b> first removes every layer of the figure.";
	this.m_wActionGroup.addWidget( this.m_wActionCombo );
	this.m_wActionGroup.addStretch();
	this.m_aComboBoxes.push( [ "cbAction", this.m_wActionCombo ] );
	this.m_wOptionsPage.addWidget( this.m_wActionGroup );

	this.m_wListGroup = new KxGroupBox( "From List :" );
	this.m_wListGroup.checkable = true;
	this.m_wListGroup.setMargin( g_nMARGIN );
	this.m_wListGroup.whatsThis = "Check <b>From List</b> to create only the layers checked in the list. "
		+ "Unchecked, the preset creates all of its layers.";
	this.m_wListView = new KxListView();
	this.m_wListGroup.addWidget( this.m_wListView );
	this.m_wOptionsPage.addWidget( this.m_wListGroup );

	this.m_wTabs.addPage( this.m_wOptionsPage, "Options" );

	// Preferences page
	this.m_wPrefsPage = new KxWidget();
	this.m_wPrefsPage.setMargin( g_nMARGIN );
	this.m_wPrefsPage.setSpacing( g_nSPACING );
	this.m_wRecordCheck = new KxCheckBox( "Set &Preferred Options on Accept" );
	this.m_wRecordCheck.whatsThis = "When checked, accepting the dialog stores the options as the preferred ones, "
		+ "which a Shift + click on the preset uses.";
	this.m_wPrefsPage.addWidget( this.m_wRecordCheck );
	this.m_aCheckBoxes.push( [ "rcrdOnExec", this.m_wRecordCheck ] );

	this.m_wTabs.addPage( this.m_wPrefsPage, "Preferences" );

	this.setDefaults();
}

/*********************************************************************/
KsInterface.prototype.doDialog = function(){
	this.doCommon();

	this.m_wDialog.setCaption( g_sTOOL_NAME + " (" + g_sSCRIPT_NAME + ")" );
	var sDateFormat = "dddd, MMMM d yyyy h:mm ap";
	var sVersion = g_oFILE.version();
	this.m_wDialog.whatsThis = "<b>File</b> : " + g_oStringHelper.toHtml( g_oFILE.fileName() ) + "<br>"
		+ "<b>Type</b> : Sway preset, a Posewright script (" + g_oStringHelper.toHtml( g_oFILE.extension() ) + ")<br>"
		+ "<b>Size</b> : " + ( g_oFILE.size() / 1024 ).toFixed( 1 ) + " KB<br>"
		+ "<b>Version</b> : " + ( sVersion ? g_oStringHelper.toHtml( sVersion ) : "none" ) + "<br>"
		+ "<b>Created</b> : " + g_oStringHelper.formatDate( g_oFILE.created(), sDateFormat ) + "<br>"
		+ "<b>Modified</b> : " + g_oStringHelper.formatDate( g_oFILE.lastModified(), sDateFormat );

	// The layers of the preset
	this.m_wListView.setColumns( [ "Index", "Name" ] );
	this.m_wListView.setSortColumn( 0 );
	this.m_wListView.allColumnsShowFocus = true;
	this.m_wListView.setStretchLastColumn( true );
	this.m_wListView.setExtendedSelection( true );
	this.m_wListView.whatsThis = "The layers this preset creates. With <b>From List</b> checked, only the checked ones are created.";
	var aNames = g_oACTIONS.getLayerNames();
	for( var i = 0; i < aNames.length; i++ ){
		this.m_wListView.addCheckItem( [ String( i ), aNames[ i ] ], true );
	}

	// Preferred options
	this.m_wSetPrefsButton = this.makeButton( "&Set Preferred Options", "Click to store the options as the preferred ones",
		"Stores the options of this dialog as the preferred options, which a Shift + click on the preset uses." );
	this.m_wSetPrefsButton.clicked.connect( this, this.setOptions );
	this.m_wPrefsPage.addWidget( this.m_wSetPrefsButton );
	this.m_wGetPrefsButton = this.makeButton( "&Read Preferred Options", "Click to read the preferred options",
		"Sets the options of this dialog to the stored preferred options." );
	this.m_wGetPrefsButton.clicked.connect( this, this.getOptions );
	this.m_wPrefsPage.addWidget( this.m_wGetPrefsButton );
	this.m_wDefaultsButton = this.makeButton( "Restore &Default Options", "Click to restore the default options",
		"Sets the options of this dialog back to their defaults: Add to Layers, all layers." );
	this.m_wDefaultsButton.clicked.connect( this, this.setDefaults );
	this.m_wPrefsPage.addWidget( this.m_wDefaultsButton );
	this.m_wPrefsPage.addStretch();

	// Notes
	this.m_wNotesGroup = new KxGroupBox( "Notes :" );
	this.m_wNotesGroup.setMargin( g_nMARGIN );
	this.m_wNotesLabel = new KxLabel( "<ul>"
		+ "<li><b>Click</b> : Execute script with default options.</li>"
		+ "<li><b>Click + Shift</b> : Execute with preferred options.</li>"
		+ "<li><b>Click + Ctrl/Cmd</b> : Launch this dialog.</li>"
		+ "</ul>" );
	this.m_wNotesGroup.addWidget( this.m_wNotesLabel );
	this.m_wOptionsPage.addWidget( this.m_wNotesGroup );

	// Buttons
	this.m_wButtonRow = new KxWidget();
	this.m_wButtonRow.setHorizontal( true );
	this.m_wButtonRow.setSpacing( g_nSPACING );
	this.m_wHelpButton = new KxPushButton( "" );
	this.m_wHelpButton.setIconFile( App.getResourcesPath() + "/images/icons/whatsthissmallicon.png" );
	this.m_wHelpButton.maximumHeight = g_nMAX_BTN_HEIGHT;
	this.m_wHelpButton.toolTip = "Click for interactive help";
	this.m_wHelpButton.whatsThis = "Click this button, then click any part of the dialog to learn what it does. "
		+ "Posewright shows the help of the part you click.";
	var oWhatsThis = MainWindow.getActionMgr().findAction( "KxWhatsThisAction" );
	if( oWhatsThis ){
		this.m_wHelpButton.clicked.connect( oWhatsThis, oWhatsThis.trigger );
	}
	this.m_wButtonRow.addWidget( this.m_wHelpButton );
	this.m_wButtonRow.addStretch();
	this.m_wAcceptButton = this.makeButton( "&Accept", "Click to accept this dialog",
		"Creates the preset's layers on the selected figure with the options of this dialog." );
	this.m_wAcceptButton.clicked.connect( this.m_wDialog, this.m_wDialog.accept );
	this.m_wButtonRow.addWidget( this.m_wAcceptButton );
	this.m_wCancelButton = this.makeButton( "&Cancel", "Click to cancel this dialog",
		"Closes the dialog without changing anything." );
	this.m_wCancelButton.clicked.connect( this.m_wDialog, this.m_wDialog.reject );
	this.m_wButtonRow.addWidget( this.m_wCancelButton );
	this.m_wDialog.addWidget( this.m_wButtonRow );

	this.m_wDialog.fixSize();

	this.getOptions();
	if( this.m_wDialog.exec() ){
		if( this.m_wRecordCheck.checked ){
			this.setOptions();
		}
		g_oACTIONS.begin();
	}
}

/*********************************************************************/
KsInterface.prototype.doNoDialog = function(){
	this.doCommon();
	if( g_bSHIFT_PRESSED ){
		this.getOptions();
	}
	g_oACTIONS.begin();
}

/*********************************************************************/
KsInterface.prototype.setDefaults = function(){
	this.m_wActionCombo.currentText = g_sADD;
	this.m_wListGroup.checked = false;
	this.m_wRecordCheck.checked = false;
}

/*********************************************************************/
KsInterface.prototype.getOptions = function(){
	var i, sKey;
	for( i = 0; i < this.m_aCheckBoxes.length; i++ ){
		sKey = this.optionKey( this.m_aCheckBoxes[ i ][ 0 ] );
		if( g_oSETTINGS.hasKey( sKey ) ){
			this.m_aCheckBoxes[ i ][ 1 ].checked = g_oSETTINGS.getBoolValue( sKey );
		}
	}
	for( i = 0; i < this.m_aLineEdits.length; i++ ){
		sKey = this.optionKey( this.m_aLineEdits[ i ][ 0 ] );
		if( g_oSETTINGS.hasKey( sKey ) ){
			this.m_aLineEdits[ i ][ 1 ].text = g_oSETTINGS.getStringValue( sKey );
		}
	}
	for( i = 0; i < this.m_aComboBoxes.length; i++ ){
		sKey = this.optionKey( this.m_aComboBoxes[ i ][ 0 ] );
		if( g_oSETTINGS.hasKey( sKey ) ){
			this.m_aComboBoxes[ i ][ 1 ].currentText = g_oSETTINGS.getStringValue( sKey );
		}
	}
}

/*********************************************************************/
KsInterface.prototype.setOptions = function(){
	var i;
	for( i = 0; i < this.m_aCheckBoxes.length; i++ ){
		g_oSETTINGS.setBoolValue( this.optionKey( this.m_aCheckBoxes[ i ][ 0 ] ), this.m_aCheckBoxes[ i ][ 1 ].checked );
	}
	for( i = 0; i < this.m_aLineEdits.length; i++ ){
		g_oSETTINGS.setStringValue( this.optionKey( this.m_aLineEdits[ i ][ 0 ] ), this.m_aLineEdits[ i ][ 1 ].text );
	}
	for( i = 0; i < this.m_aComboBoxes.length; i++ ){
		g_oSETTINGS.setStringValue( this.optionKey( this.m_aComboBoxes[ i ][ 0 ] ), this.m_aComboBoxes[ i ][ 1 ].currentText );
	}
}

/*********************************************************************/
KsInterface.prototype.getSelectedItems = function(){
	var aItems = [];
	for( var i = 0; i < this.m_wListView.getItemCount(); i++ ){
		var nIndex = Number( this.m_wListView.getItemText( i, 0 ) );
		aItems[ nIndex ] = this.m_wListView.isItemChecked( i ) ? this.m_wListView.getItemText( i, 1 ) : undefined;
	}
	return aItems;
}

/*********************************************************************/
KsInterface.prototype.getAction = function(){
	return this.m_wActionCombo.currentText;
}

/*********************************************************************/
KsInterface.prototype.useList = function(){
	return this.m_wListGroup.checked;
}

/*********************************************************************/
// KsActions: what the preset does
/*********************************************************************/
function KsActions(){
}

/*********************************************************************/
KsActions.prototype.getLayerNames = function(){
	return this.m_aLayerNames;
}

/*********************************************************************/
KsActions.prototype.m_aLayerNames = 
[)js";

// Closes the names array and starts the script. Without From List, begin passes on the full array;
// with it, the array from the dialog takes over, whose unchecked places are undefined. The replace
// flag compares the combo box text with the same variable that filled it, so a changed label needs
// no change here. The finally block restores the cursor even when createLayers throws. The
// prototype methods are assigned as the script runs, so the launch line has to stay below them,
// while createLayers, a function declaration, is known even though it stands further down.
const char TemplateB[] = R"js(];

/*********************************************************************/
KsActions.prototype.begin = function(){
	var bReplace = ( g_oUI.getAction() == g_sREPLACE_ALL );
	setBusyCursor();
	try{
		if( g_oUI.useList() ){
			this.m_aLayerNames = g_oUI.getSelectedItems();
		}
		createLayers( this.m_aLayerNames, bReplace );
	}
	finally{
		clearBusyCursor();
	}
}

/*********************************************************************/
g_bCONTROL_PRESSED ? g_oUI.doDialog() : g_oUI.doNoDialog();)js";

// The text opens with two line feeds: the first ends the launch line, which has none of its own,
// and the second leaves an empty line. It stops inside the final else, with that block and the
// function still open, so the generated lines must be followed by two closing braces. Node and
// pane are both tested before a layer is deleted, so a failed check leaves the figure's layers as
// they were. A selected bone stands for its skeleton, just as when the preset is saved.
const char TemplateC[] = R"js(

function createLayers( aLayerNames, bReplace ){
	// Make sure selection is valid
	var oNode = Scene.getPrimarySelection();
	if( oNode && oNode.inherits( "KxBone" ) ){
		oNode = oNode.getSkeleton();
	}
	// Find the Sway pane
	var oSwayPane = MainWindow.getPaneMgr().findPane( "KxSwayPane" );
	
	if( !oNode ){
		MessageBox.warning( "This action requires an item within the scene to be selected.",
		"Selection Error", "&OK", "" );
	}
	else if( !oSwayPane ){
		MessageBox.warning( "Cannot find Sway Pane. Loading will be aborted.",
		"Selection Error", "&OK", "" );
	}
	else{
		if( bReplace ){
			oSwayPane.deleteAllLayers( oNode );
		}
		else{
			oSwayPane.deleteEmptyDefaultLayer( oNode );
		}
)js";

}

// What follows this text has to be the elements of a script array, quoted and separated by commas;
// none at all also works and gives an empty array. Their order matters, because the dialog numbers
// its rows from 0 by position and createLayers receives the names in the same places. With Idle
// and Walk, the dialog shows 0 Idle and 1 Walk.
QString KxSwayPresetTemplates::userInterface()
{
    // Decodes the literal up to its closing zero byte and builds a new string on each call, so a
    // caller can append to its copy without touching the template. Text beyond ASCII survives only
    // if the compiler stores the literal as UTF-8.
    return QString::fromUtf8(TemplateA);
}

// Belongs directly after the last layer name, since its first character closes the array. The text
// has no final line feed, so whatever comes next must bring its own, as createLayersHead does.
QString KxSwayPresetTemplates::driver()
{
    // By itself this text is no valid script: besides the opening bracket it needs g_oUI,
    // g_sREPLACE_ALL and KsActions from userInterface, and createLayers from the text after it.
    return QString::fromUtf8(TemplateB);
}

// The generated lines that follow sit two tabs deep and can use oNode, oSwayPane and aLayerNames,
// the first two known to be set there. The bReplace choice is already carried out at that point,
// through deleteAllLayers or deleteEmptyDefaultLayer, so those lines only have to add layers.
QString KxSwayPresetTemplates::createLayersHead()
{
    // The line feed at the end of the text lets the first generated line start on a line of its
    // own.
    return QString::fromUtf8(TemplateC);
}
