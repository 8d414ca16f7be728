/*
 * Holds the JSON reader and writer of commands to each other and to the field order that
 * command_shapes declares. A table of sample texts, keyed by command tag, feeds two tests: one
 * reads, writes and reads again, the other rebuilds each sample as an object and as an array
 * through form_of and expects the same command from both. The remaining tests give chart and pivot
 * payloads inline and pin down which optional forms are accepted and which error text a bad one
 * gets. A new request kind needs a sample in the table, and an entry in the list of orders if its
 * array form is to be checked too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "norva/core/command.hpp"
#include "norva/core/page_types.hpp"

namespace norva::core {
namespace {

namespace json = platform::json;

// The text may be in either form, an object with a "type" member or an array that starts with the
// tag. A failed read comes back as an error in the result, so callers test the result before they
// look at the command.
json::Result<NorvaCommand> read(std::string_view text) {
  return json::read_text(text, read_norva_command_tagged);
}

// The writer appends to the string it was given, so the string must be declared first and outlive
// it. The text is always the writer's own form, which need not match the text the command was read
// from: a command read from an array such as ["removeChart",0,3] is written as an object.
std::string written(const NorvaCommand& command) {
  std::string out;
  json::Writer writer(out);
  write_norva_command(writer, command);
  return out;
}

// One command of every kind that requests may carry, with every field set where the kind has
// optional ones.
const std::map<std::string_view, std::string_view> kSamples = {
    {"setInput", R"({"type":"setInput","sheet":1,"row":2,"col":3,"input":"=A1*2"})"},
    {"clearRange", R"({"type":"clearRange","sheet":0,"r0":1,"c0":2,"r1":3,"c1":4})"},
    {"pasteRange",
     R"({"type":"pasteRange","sheet":1,"r0":4,"c0":2,"src":{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},)"
     R"("cells":[{"dr":0,"dc":1,"input":"=A1","style":2},{"dr":1,"dc":0,"input":"x"}],)"
     R"("mode":"valuesOnly","cut":false,"repeatRows":2,"repeatCols":1,"annotations":true,)"
     R"("special":{"parts":"allExceptBorders","operation":"divide","skipBlanks":true,)"
     R"("transpose":true,"link":false}})"},
    {"fillRange", R"({"type":"fillRange","sheet":0,"src":{"r0":0,"c0":0,"r1":1,"c1":0},)"
                  R"("dst":{"r0":2,"c0":0,"r1":9,"c1":0},"mode":"alternate"})"},
    {"restoreCells", R"({"type":"restoreCells","sheet":0,"cells":[[0,1,"x",0],[4,5,"=B2",1]]})"},
    {"applyStyle", R"({"type":"applyStyle","sheet":0,"r0":0,"c0":0,"r1":1,"c1":1,)"
                   R"("patch":{"font":{"bold":true},"numberFormat":"0.00"}})"},
    {"setBorders",
     R"({"type":"setBorders","sheet":0,"r0":0,"c0":0,"r1":2,"c1":2,"edits":)"
     R"({"top":{"kind":"line","side":{"style":"thin","color":{"kind":"auto"}}},"insideVertical":{"kind":"none"}}})"},
    {"restoreStyles", R"({"type":"restoreStyles","sheet":2,"cells":[[0,1,2],[3,4,0]]})"},
    {"setTableStyles", R"({"type":"setTableStyles","styles":{"custom":[{"name":"Mine"}]},)"
                       R"("renamed":[{"from":"Old","to":"Mine"}]})"},
    {"setCalcOptions",
     R"({"type":"setCalcOptions","options":{"mode":"manual","fullCalcOnLoad":true,"r1c1":false}})"},
    {"calculateNow", R"({"type":"calculateNow"})"},
    {"calculateSheet", R"({"type":"calculateSheet","sheet":1})"},
    {"convertToNumber",
     R"({"type":"convertToNumber","sheet":0,"cells":[{"r0":0,"c0":0,"r1":4,"c1":0}]})"},
    {"applyNames", R"({"type":"applyNames","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3,"names":["Rate"],)"
                   R"("ignoreRelative":true})"},
    {"pasteNameList", R"({"type":"pasteNameList","sheet":0,"row":5,"col":1})"},
    {"defineName",
     R"({"type":"defineName","def":{"name":"Rate","sheet":1,"refersTo":"=Sheet2!$A$1",)"
     R"("comment":"yearly","hidden":true}})"},
    {"updateName",
     R"({"type":"updateName","name":"Rate","sheet":null,"def":{"name":"Rate2","refersTo":"=2"}})"},
    {"deleteName", R"({"type":"deleteName","name":"Rate","sheet":0})"},
    {"createNamesFromSelection",
     R"({"type":"createNamesFromSelection","sheet":0,"r0":0,"c0":0,"r1":3,"c1":2,)"
     R"("edges":{"top":true,"left":true}})"},
    {"restoreNames",
     R"({"type":"restoreNames","names":[{"name":"A","refersTo":"=1"},)"
     R"({"name":"Print_Area","sheet":0,"refersTo":"=Sheet1!$A$1:$B$2","builtin":"printArea"}]})"},
    {"mergeCells", R"({"type":"mergeCells","sheet":0,"r0":0,"c0":0,"r1":1,"c1":2})"},
    {"unmergeCells", R"({"type":"unmergeCells","sheet":0,"r0":0,"c0":0,"r1":1,"c1":2})"},
    {"restoreMerges",
     R"({"type":"restoreMerges","sheet":0,"merges":[{"r0":0,"c0":0,"r1":1,"c1":1}]})"},
    {"protectSheet", R"({"type":"protectSheet","sheet":1,"options":{"sort":false},"password":"pw",)"
                     R"("salt":"c2FsdHNhbHRzYWx0c2FsdA==","currentPassword":"old"})"},
    {"unprotectSheet", R"({"type":"unprotectSheet","sheet":1,"password":"pw"})"},
    {"protectWorkbook",
     R"({"type":"protectWorkbook","structure":true,"windows":false,"password":"pw",)"
     R"("salt":"c2FsdA==","currentPassword":"old"})"},
    {"unprotectWorkbook", R"({"type":"unprotectWorkbook","password":"pw"})"},
    {"restoreSheetProtection",
     R"({"type":"restoreSheetProtection","sheet":0,"protection":{"password":{"legacy":52811,)"
     R"("hashed":["SHA-512","aGFzaA==","c2FsdA==",100000]}}})"},
    {"restoreWorkbookProtection", R"({"type":"restoreWorkbookProtection","protection":null})"},
    {"setColWidth", R"({"type":"setColWidth","sheet":0,"col":3,"width":12.5})"},
    {"setRowHeight", R"({"type":"setRowHeight","sheet":0,"row":3,"height":null})"},
    {"setColHidden", R"({"type":"setColHidden","sheet":0,"col":3,"hidden":true})"},
    {"setRowHidden", R"({"type":"setRowHidden","sheet":0,"row":3,"hidden":false})"},
    {"restoreCols", R"({"type":"restoreCols","sheet":0,"cols":[{"col":2,"width":8,"hidden":true,)"
                    R"("style":null,"outlineLevel":1,"collapsed":false}]})"},
    {"restoreRows",
     R"({"type":"restoreRows","sheet":0,"rows":[{"row":4,"height":30,"hidden":false,)"
     R"("style":2,"outlineLevel":0,"collapsed":true}]})"},
    {"insertRows", R"({"type":"insertRows","sheet":0,"at":2,"count":3})"},
    {"deleteRows", R"({"type":"deleteRows","sheet":0,"at":2,"count":3})"},
    {"insertCols", R"({"type":"insertCols","sheet":0,"at":2,"count":3})"},
    {"deleteCols", R"({"type":"deleteCols","sheet":0,"at":2,"count":3})"},
    {"insertCells",
     R"({"type":"insertCells","sheet":0,"r0":1,"c0":1,"r1":2,"c1":2,"shift":"down"})"},
    {"deleteCells",
     R"({"type":"deleteCells","sheet":0,"r0":1,"c0":1,"r1":2,"c1":2,"shift":"left"})"},
    {"setPageBreaks", R"({"type":"setPageBreaks","sheet":0,"axis":"cols","breaks":[5,9]})"},
    {"restorePictures",
     R"({"type":"restorePictures","sheet":3,"pictures":[{"id":2,"name":"Logo","descr":"alt",)"
     R"("anchor":{"type":"oneCell","from":{"col":1,"row":2},"width":10,"height":20},)"
     R"("media":{"contentType":"image/png","data":"QUI="},"editAs":"fixed","crop":{"top":5},)"
     R"("line":{"color":{"kind":"auto"},"width":9525},"transparency":50}]})"},
    {"addPicture", R"({"type":"addPicture","sheet":0,"picture":{"id":0,"anchor":)"
                   R"({"type":"absolute","x":1,"y":2,"width":3,"height":4},)"
                   R"("media":{"contentType":"image/gif","data":"R0lG"}}})"},
    {"setPictureAnchor",
     R"({"type":"setPictureAnchor","sheet":1,"id":4,"anchor":{"type":"twoCell",)"
     R"("from":{"col":0,"row":0,"colOffset":1,"rowOffset":2},)"
     R"("to":{"col":3,"row":4,"colOffset":0,"rowOffset":0}}})"},
    {"removePicture", R"({"type":"removePicture","sheet":1,"id":4})"},
    {"reorderPicture", R"({"type":"reorderPicture","sheet":1,"id":4,"to":"backward"})"},
    {"setPictureFormat",
     R"({"type":"setPictureFormat","sheet":1,"id":4,"format":{"name":"Logo","descr":null,)"
     R"("placement":"move","crop":{"left":100},"line":{"color":{"kind":"auto"},"width":9525},)"
     R"("noLine":true,"transparency":40}})"},
    {"restoreCharts",
     R"({"type":"restoreCharts","sheet":1,"charts":[{"id":3,"name":"Sales","anchor":)"
     R"({"type":"absolute","x":-1,"y":2,"width":3,"height":4},"chart":{"kind":{"type":"pie"}},)"
     R"("pivot":0}]})"},
    {"setSparklineGroups",
     R"({"type":"setSparklineGroups","sheet":0,"groups":[{"kind":"column","sparklines":)"
     R"([{"row":1,"col":2,"data":"A1:A9"}],"minAxis":{"type":"custom","value":-2},)"
     R"("dateRange":"B1:B9","lineWeight":1.5,"emptyCells":"span","displayHidden":true}]})"},
    {"addChart", R"({"type":"addChart","sheet":0,"anchor":{"type":"oneCell","from":{"col":3,"row":1},)"
                 R"("width":900,"height":600},"chart":{"kind":{"type":"pie"}},"id":7,"name":"Sales"})"},
    {"insertPivotChart",
     R"(["insertPivotChart",1,4,["absolute",0,0,10,10],{"kind":{"type":"doughnut"}}])"},
    {"updateChart", R"({"type":"updateChart","sheet":0,"id":2,"chart":{"kind":["line","standard",true]}})"},
    {"setChartSeries",
     R"({"type":"setChartSeries","sheet":0,"id":2,"series":[{"values":{"type":"ref","formula":"Sheet1!B1:B3"}}],)"
     R"("categories":{"type":"ref","formula":"Sheet1!A1:A3"}})"},
    {"removeChart", R"(["removeChart",0,3])"},
    {"setChartSheet", R"({"type":"setChartSheet","sheet":2,"chartSheet":false})"},
    {"setChartAnchor",
     R"({"type":"setChartAnchor","sheet":0,"id":2,"anchor":{"type":"oneCell","from":{"col":3,"row":1},)"
     R"("width":900,"height":600}})"},
    {"addSheet", R"({"type":"addSheet","name":"Data","index":2})"},
    {"renameSheet", R"({"type":"renameSheet","sheet":1,"name":"Totals"})"},
    {"moveSheet", R"({"type":"moveSheet","sheet":1,"index":0})"},
    {"deleteSheet", R"({"type":"deleteSheet","sheet":1})"},
    {"duplicateSheet", R"({"type":"duplicateSheet","sheet":1,"name":"Copy","index":3})"},
    {"setSheetTabColor",
     R"({"type":"setSheetTabColor","sheet":1,"color":{"kind":"rgb","value":"00FF00"}})"},
    {"setSheetHidden", R"({"type":"setSheetHidden","sheet":1,"hidden":true,"veryHidden":true})"},
    {"setFreeze", R"({"type":"setFreeze","sheet":0,"rows":1,"cols":2,"topRow":10,"leftCol":4})"},
    {"setSheetView", R"({"type":"setSheetView","sheet":0,"patch":{"frozenRows":1,"zoom":150,)"
                     R"("showGridlines":false,"splitX":300}})"},
    {"restoreSheet",
     R"({"type":"restoreSheet","sheet":2,"name":"Sheet1","index":1,"tabColor":null,)"
     R"("format":{"defaultColWidth":9,"defaultRowHeight":20}})"},
    {"addCfRule",
     R"({"type":"addCfRule","sheet":0,"rule":{"id":3,"ranges":[{"r0":0,"c0":0,"r1":9,"c1":0}],)"
     R"("priority":1,"stopIfTrue":true,"kind":{"type":"cellIs","op":"between","formulas":["1","A1"]},)"
     R"("dxf":{"bold":true}}})"},
    {"updateCfRule", R"({"type":"updateCfRule","sheet":1,"rule":[4,[[0,0,0,0]],0,false,)"
                     R"(["iconSet","3Flags",[["min",null],[4,"5"],[6,"90"]],false,true]]})"},
    {"removeCfRule", R"({"type":"removeCfRule","sheet":0,"id":3})"},
    {"reorderCfRule", R"(["reorderCfRule",0,3,1])"},
    {"clearCf", R"(["clearCf",0,null])"},
    {"setValidation",
     R"({"type":"setValidation","sheet":0,"validation":{"ranges":[{"r0":0,"c0":1,"r1":4,"c1":1}],)"
     R"("kind":{"type":2,"op":"between","f1":"1","f2":"9"},"allowBlank":true,"showDropdown":false,)"
     R"("showInput":true,"showError":true,"inputTitle":"","errorStyle":{"warning":{}}}})"},
    {"removeValidation",
     R"({"type":"removeValidation","sheet":0,"range":{"r0":5,"c0":0,"r1":2,"c1":0}})"},
    {"restoreCfRules", R"({"type":"restoreCfRules","sheet":0,"rules":[]})"},
    {"restoreValidations",
     R"({"type":"restoreValidations","sheet":0,"validations":[{"ranges":[],"kind":{"type":"list",)"
     R"("source":{"type":"literal","values":["a"]}},"allowBlank":false,"showDropdown":true,)"
     R"("showInput":false,"showError":false}]})"},
    {"setNote", R"({"type":"setNote","sheet":0,"row":4,"col":2,"text":[{"text":"a",)"
                R"("font":{"bold":true}}],"author":"Ann","visible":true,"bounds":{"x":1,"y":-2,"w":96,"h":55}})"},
    {"deleteNote", R"({"type":"deleteNote","sheet":0,"r0":1,"c0":2,"r1":3,"c1":4})"},
    {"showHideNote", R"({"type":"showHideNote","sheet":0,"row":3,"col":1,"visible":false})"},
    {"convertNotesToComments", R"({"type":"convertNotesToComments","sheet":1,)"
                               R"("author":{"id":"{P}","name":"Ann"},"date":"2026-12-19T10:00:00.00"})"},
    {"addComment", R"({"type":"addComment","sheet":0,"row":1,"col":2,"text":"hi @Bo",)"
                   R"("author":{"name":"Ann","initials":"A"},"date":"d"})"},
    {"replyComment", R"({"type":"replyComment","sheet":0,"row":1,"col":2,"text":"ok",)"
                     R"("author":{"name":"Bo"},"date":""})"},
    {"editComment", R"({"type":"editComment","sheet":0,"row":1,"col":2,"id":"{T}","text":"x"})"},
    {"deleteReply", R"({"type":"deleteReply","sheet":0,"row":1,"col":2,"id":"{R}"})"},
    {"deleteThread", R"({"type":"deleteThread","sheet":0,"r0":0,"c0":0,"r1":9,"c1":9})"},
    {"resolveThread", R"({"type":"resolveThread","sheet":0,"row":1,"col":2,"resolved":true})"},
    {"setUser", R"({"type":"setUser","name":"Ann","initials":"A"})"},
    {"setHyperlink", R"({"type":"setHyperlink","sheet":0,"r0":0,"c0":0,"r1":1,"c1":1,)"
                     R"("target":{"kind":"email","address":"a@b.test","subject":"Hi"},"tooltip":"t","text":"mail"})"},
    {"removeHyperlink", R"({"type":"removeHyperlink","sheet":0,"r0":0,"c0":0,"r1":1,"c1":1})"},
    {"restoreAnnotations",
     R"({"type":"restoreAnnotations","sheet":0,"notes":[{"row":0,"col":0,"text":[]}],)"
     R"("threads":[{"id":"{T}","row":1,"col":1,"author":{"name":"A"},"date":"","text":"t",)"
     R"("replies":[{"id":"{R}","author":{"name":"B"},"date":"","text":"r"}]}],)"
     R"("hyperlinks":[{"r0":0,"c0":0,"r1":0,"c1":0,"target":{"kind":"location","location":"B2"}}]})"},
    {"restorePersons", R"({"type":"restorePersons","persons":[{"id":"{P}","name":"Ann"}]})"},
    {"sortRange", R"({"type":"sortRange","sheet":0,"r0":0,"c0":0,"r1":9,"c1":2,"keys":)"
                  R"([{"col":1,"ascending":false,"kind":"numbers","customList":["a"]}],)"
                  R"("hasHeader":true,"caseSensitive":false,"columns":true})"},
    {"sortSheetByColumn", R"({"type":"sortSheetByColumn","sheet":0,"row":3,"col":1,"ascending":false})"},
    {"setAutoFilter", R"({"type":"setAutoFilter","sheet":0,"range":{"r0":0,"c0":0,"r1":9,"c1":2}})"},
    {"setFilterColumn", R"({"type":"setFilterColumn","sheet":0,"col":1,"filter":)"
                        R"({"kind":"custom","criteria":[{"op":"gt","value":"5"}],"and":true}})"},
    {"clearFilters", R"({"type":"clearFilters","sheet":0})"},
    {"reapplyFilter", R"({"type":"reapplyFilter","sheet":1})"},
    {"restoreFilterState",
     R"({"type":"restoreFilterState","sheet":0,"autoFilter":{"r0":0,"c0":0,"r1":4,"c1":1,)"
     R"("columns":[{"col":1,"filter":{"kind":"values","values":["x"]}}]},)"
     R"("sortState":{"r0":1,"c0":0,"r1":4,"c1":1,"keys":[{"col":0,"ascending":true}]}})"},
    {"compound", R"({"type":"compound","commands":[{"type":"setInput","sheet":0,"row":0,"col":0,)"
                 R"("input":"1"},{"type":"compound","commands":[{"type":"calculateNow"}]}]})"},
    {"createTable",
     R"({"type":"createTable","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3,"hasHeaders":true,"style":"S"})"},
    {"renameTable", R"({"type":"renameTable","id":4,"name":"Sales"})"},
    {"setTableStyle", R"({"type":"setTableStyle","id":4,"style":"S","look":{"bandedColumns":true}})"},
    {"setTableOptions", R"({"type":"setTableOptions","id":4,"headerRow":null,"totalsRow":true,"filterButton":false})"},
    {"setTotalsFunction",
     R"({"type":"setTotalsFunction","id":4,"col":2,"totals":{"kind":"function","function":"sum"}})"},
    {"resizeTable", R"({"type":"resizeTable","id":4,"r0":0,"c0":0,"r1":20,"c1":5})"},
    {"convertToRange", R"({"type":"convertToRange","id":4,"formats":[{"r0":0,"c0":0,"r1":0,)"
                       R"("c1":3,"patch":{"font":{"bold":true}}}]})"},
    {"insertTableRows", R"({"type":"insertTableRows","id":4,"at":2,"count":1})"},
    {"deleteTableRows", R"({"type":"deleteTableRows","id":4,"at":2,"count":1})"},
    {"insertTableCols", R"({"type":"insertTableCols","id":4,"at":2,"count":1})"},
    {"deleteTableCols", R"({"type":"deleteTableCols","id":4,"at":2,"count":1})"},
    {"restoreTables",
     R"({"type":"restoreTables","sheet":1,"tables":[{"id":1,"name":"T","r0":0,"c0":0,"r1":2,)"
     R"("c1":0,"headerRow":true,"columns":[{"id":1,"name":"A"}],"style":"TableStyleLight1"}]})"},
    {"renameTableColumn", R"({"type":"renameTableColumn","id":4,"index":1,"name":"Qty"})"},
    {"createPivot",
     R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":99,"c1":4},)"
     R"("target":{"kind":"cell","sheet":1,"row":2,"col":0},"fields":{"rows":[{"field":0,)"
     R"("hiddenItems":[3,1]}],"values":[{"field":4,"func":"average"}],"filters":[{"field":1}]}})"},
    {"updatePivot", R"({"type":"updatePivot","id":3,"patch":{"name":"Sales","cols":[],)"
                    R"("options":{"banded":true},"layout":"tabular"}})"},
    {"refreshPivot", R"({"type":"refreshPivot","id":2})"},
    {"deletePivot", R"({"type":"deletePivot","id":2})"},
    {"movePivot", R"({"type":"movePivot","id":2,"target":{"kind":"newSheet"}})"},
    {"expandCollapse",
     R"({"type":"expandCollapse","id":2,"field":1,"item":4,"collapsed":true})"},
    {"setPageFilter", R"({"type":"setPageFilter","id":2,"field":1,"selected":[2,0]})"},
    {"changePivotSource",
     R"({"type":"changePivotSource","id":2,"source":{"kind":"name","name":"Sales"}})"},
    {"showPivotDetails", R"({"type":"showPivotDetails","id":1,"row":5,"col":3})"},
    {"groupPivotField", R"({"type":"groupPivotField","id":1,"field":2,)"
                        R"("group":{"kind":"date","by":["months","years"],"start":45292,"days":7}})"},
    {"ungroupPivotField", R"({"type":"ungroupPivotField","id":1,"field":2,"items":[0,3]})"},
    {"setCalculatedField", R"({"type":"setCalculatedField","id":1,"field":4,"name":"Margin",)"
                           R"("formula":"Sales-Cost"})"},
    {"setCalculatedItem", R"({"type":"setCalculatedItem","id":1,"field":0,"item":3,)"
                          R"("name":"Both","formula":"North+South"})"},
    {"showReportFilterPages", R"({"type":"showReportFilterPages","id":1,"field":2})"},
    {"restorePivots",
     R"({"type":"restorePivots","caches":[{"id":1,"source":{"kind":"table","name":"T"},)"
     R"("fields":[{"name":"A","sharedItems":[{"t":"text","v":"x"}]}],"records":[[{"t":"text","v":"x"}]]}],)"
     R"("sheets":[{"sheet":0,"pivots":[{"id":1,"name":"P","cacheId":1,"location":[0,0,3,1]}]}]})"},
    {"removeDuplicates", R"({"type":"removeDuplicates","sheet":0,"r0":0,"c0":0,"r1":99,"c1":3,)"
                         R"("columns":[2,0],"hasHeader":true})"},
    {"textToColumns",
     R"({"type":"textToColumns","sheet":0,"r0":1,"c0":2,"r1":5,"options":{"split":)"
     R"({"kind":"delimited","tab":false,"semicolon":true,"comma":false,"space":false,"other":"§",)"
     R"("consecutive":true},"qualifier":null,"formats":[{"kind":"date","order":"dmy"},)"
     R"({"kind":"skip"}],"decimal":",","thousands":"."},"dest":[5,2]})"},
    {"groupOutline",
     R"({"type":"groupOutline","sheet":0,"axis":"rows","i0":9,"i1":4,"ungroup":false})"},
    {"setOutlineCollapsed",
     R"({"type":"setOutlineCollapsed","sheet":1,"axis":"cols","index":5,"collapsed":true})"},
    {"showOutlineLevel", R"({"type":"showOutlineLevel","sheet":0,"axis":"rows","level":2})"},
    {"clearOutline", R"({"type":"clearOutline","sheet":2,"axis":"cols"})"},
    {"setOutlineProps",
     R"({"type":"setOutlineProps","sheet":0,"props":{"summaryBelow":false,"summaryRight":true}})"},
    {"autoOutline", R"({"type":"autoOutline","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3})"},
    {"consolidate",
     R"({"type":"consolidate","sheet":0,"row":1,"col":2,"function":"stdDevP","sources":)"
     R"([{"sheet":1,"r0":0,"c0":0,"r1":3,"c1":1}],"topRow":true,"leftCol":false,"links":true})"},
    {"flashFill",
     R"({"type":"flashFill","sheet":0,"col":3,"cells":[],"pattern":{"r0":0,"c0":2,"r1":9,"c1":3,)"
     R"("header":0,"program":[{"kind":"token","col":0,"index":-1,"delim":" ","case":"upper"},)"
     R"({"kind":"literal","text":"!"},{"kind":"format","col":0,"code":"0.00"}]}})"},
    {"subtotal",
     R"({"type":"subtotal","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3,"groupBy":0,"function":"sum",)"
     R"("columns":[3],"replace":true,"summaryBelow":true})"},
    {"removeSubtotals", R"({"type":"removeSubtotals","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3})"},
    {"setTableFilter", R"({"type":"setTableFilter","id":4,"col":2,"filter":{"kind":"values",)"
                       R"("values":["a",""]}})"},
    {"insertSlicers",
     R"({"type":"insertSlicers","sheet":0,"sources":[{"column":2,"kind":"table","table":3},)"
     R"(["pivot",1,0,[7]]],"anchor":{"type":"oneCell","from":{"col":4,"row":10},"width":9,)"
     R"("height":9}})"},
    {"setSlicerSelection",
     R"({"type":"setSlicerSelection","cache":"Slicer_Region","selected":["East",""]})"},
    {"updateSlicer", R"({"type":"updateSlicer","id":3,"patch":{"name":" North ","caption":null,)"
                     R"("rowHeight":-5,"sort":{"descending":null}}})"},
    {"deleteSlicer", R"({"type":"deleteSlicer","id":4294967295})"},
    {"setSlicerConnections", R"({"type":"setSlicerConnections","cache":"S","pivots":[7,3,7]})"},
    {"restoreSlicers",
     R"({"type":"restoreSlicers","caches":[{"name":"Slicer_A","sourceName":"A","source":)"
     R"({"kind":"pivot","cache":1,"field":0},"hidden":[3,1,3],"sort":"descending"}],"sheets":)"
     R"([{"sheet":0,"slicers":[{"id":1,"name":"A","cache":"Slicer_A","caption":"A",)"
     R"("columns":2,"style":"SlicerStyleLight1","anchor":{"type":"absolute","x":0,"y":0,)"
     R"("width":1,"height":1}}]}]})"},
};

// The reader and the writer of a kind come from one description, so what is written reads back
// as the same command, and writing that gives the same text again.
TEST(CommandDescriptors, EveryKindRoundTrips) {
  // The loop runs over the enum's values, not over the sample table, so a kind added without a
  // sample fails here instead of going unnoticed. The cast relies on the request kinds holding the
  // values from 0 up to the count without a gap. Kinds with values at or past the count are not
  // visited.
  for (std::size_t kind_idx = 0; kind_idx < kRequestCommandKindCount; ++kind_idx) {
    const auto kind = static_cast<CommandKind>(kind_idx);
    const std::string_view tag = command_tag(kind);
    // Puts the tag into every failure message of this round, since the assertions below are the
    // same for all kinds.
    SCOPED_TRACE(tag);
    // A lookup with find leaves the table unchanged and lets the assertion name the missing kind.
    // It has to be an ASSERT, because the end iterator must not be dereferenced when the sample is
    // read below.
    auto sample = kSamples.find(tag);
    ASSERT_NE(sample, kSamples.end()) << "each kind has a sample here";
    auto first = read(sample->second);
    ASSERT_TRUE(first) << first.error().text();
    // Guards against a sample filed under the wrong tag, or a tag that reads as another kind.
    // Without it such a pair could still pass the round trip below, as that only compares the
    // command with itself.
    EXPECT_EQ(first->kind(), kind);
    // The written text is not compared with the sample, because a sample may spell the same
    // command differently. The one for reorderCfRule is an array, for example, while the writer
    // produces an object.
    const std::string text = written(*first);
    auto again = read(text);
    ASSERT_TRUE(again) << text << ": " << again.error().text();
    // A field that the writer drops or the reader ignores on the second pass shows up here as a
    // difference between the commands. It shows only if the sample gave that field something other
    // than its default, which is why samples should set the optional fields.
    EXPECT_EQ(*again, *first) << text;
    // Equal commands must also give equal text. This catches output that depends on something the
    // comparison of commands does not cover, such as members written in a varying order.
    EXPECT_EQ(written(*again), text);
  }
}

// A sample with only `keys`, in that order: as an array, the tag then their values, or
// as an object, "type" then those members.
std::string form_of(std::string_view tag, std::string_view object,
                    std::span<const std::string_view> keys, bool array) {
  // The values are taken from a parsed tree and not cut out of the text, so nested objects and
  // commas inside strings need no special care. The parse result has to stay alive through the
  // loop, since the value pointers point into it.
  auto parsed = json::parse(object);
  EXPECT_TRUE(parsed) << object;
  // EXPECT_TRUE records the failure but does not stop the function, and the ASSERT macros cannot
  // be used where a value is returned. The explicit return keeps the code below from touching a
  // tree that is not there. The caller then fails as well, on reading an empty text.
  if (!parsed) return {};
  // The opening already contains the first element. For insertRows it is ["insertRows" as an array
  // and {"type":"insertRows" as an object, with the bracket left open for the loop to go on.
  std::string out = (array ? "[\"" : "{\"type\":\"") + std::string(tag) + "\"";
  // An array sample holds the values after its tag in the order of `keys`.
  const bool positional = parsed->root().kind() == json::Kind::array;
  // The order of the output comes from the list of keys alone, not from the order of the sample's
  // members. Members of an object sample that are not in the list are left out of both forms, so
  // that the two can be compared.
  for (std::size_t at = 0; at < keys.size(); ++at) {
    const std::string_view key = keys[at];
    const json::Value* value = nullptr;
    if (!positional) {
      // The lookup goes by name, so an object sample may list its members in whatever order is
      // easiest to read. A missing member gives a null pointer, which is reported below.
      value = parsed->root().find(key);
    } else if (at + 1 < parsed->root().items().size()) {
      // Item 0 is the tag, so the value for the key at position n is item n + 1. With
      // ["removeChart",0,3] and the keys sheet and id, position 0 gives 0 and position 1 gives 3.
      // A third key would ask whether 3 is less than 3, and so stay null instead of reading past
      // the end.
      value = &parsed->root().items()[at + 1];
    }
    // A sample has to hold a value for every listed key, even an optional one. If one were skipped
    // in the array form, all later values would move up a place and be read as the wrong fields,
    // so the gap is reported here by name.
    EXPECT_NE(value, nullptr) << tag << " sample lacks " << key;
    if (!value) continue;
    // Each value brings its own comma in front, which works from the first one on because the tag
    // already stands before it. Keys are plain identifiers here and go between quotes without
    // escaping.
    out += array ? "," : ",\"" + std::string(key) + "\":";
    out += json::to_text(*value);
  }
  // For insertRows with sheet 0, at 2 and count 3 the results are ["insertRows",0,2,3] and
  // {"type":"insertRows","sheet":0,"at":2,"count":3}.
  return out + (array ? "]" : "}");
}

// Each payload's positions in its record's order: the page types and the array form follow the
// declaration, an array laid out in this order reads as the object form does, the writer puts
// the keys in this order, and one value more than the positions fails. Keys past the positions
// (the page's own) stand in the object form only.
TEST(CommandDescriptors, ArrayFormsTakeTheRecordOrder) {
  using Keys = std::vector<std::string_view>;
  // Each list must be a prefix of the declared fields and name every position of the array form.
  // Where a kind declares more fields than it has positions, the list stops early: protectSheet
  // ends at salt, though its sample also carries currentPassword. Reordering the fields of a
  // command changes the meaning of arrays that callers send, so such a change has to fail here. A
  // kind with no entry, such as calculateNow or clearCf, is not checked by this test.
  const std::vector<std::pair<std::string_view, Keys>> orders = {
      {"setInput", {"sheet", "row", "col", "input"}},
      {"clearRange", {"sheet", "r0", "c0", "r1", "c1"}},
      {"convertToNumber", {"sheet", "cells"}},
      {"restoreCells", {"sheet", "cells"}},
      {"compound", {"commands"}},
      {"insertCells", {"sheet", "r0", "c0", "r1", "c1", "shift"}},
      {"deleteCells", {"sheet", "r0", "c0", "r1", "c1", "shift"}},
      {"mergeCells", {"sheet", "r0", "c0", "r1", "c1"}},
      {"unmergeCells", {"sheet", "r0", "c0", "r1", "c1"}},
      {"restoreMerges", {"sheet", "merges"}},
      {"setColWidth", {"sheet", "col", "width"}},
      {"setRowHeight", {"sheet", "row", "height"}},
      {"setColHidden", {"sheet", "col", "hidden"}},
      {"setRowHidden", {"sheet", "row", "hidden"}},
      {"insertRows", {"sheet", "at", "count"}},
      {"deleteRows", {"sheet", "at", "count"}},
      {"insertCols", {"sheet", "at", "count"}},
      {"deleteCols", {"sheet", "at", "count"}},
      {"restoreCols", {"sheet", "cols"}},
      {"restoreRows", {"sheet", "rows"}},
      {"addSheet", {"name", "index"}},
      {"renameSheet", {"sheet", "name"}},
      {"deleteSheet", {"sheet"}},
      {"duplicateSheet", {"sheet", "name", "index"}},
      {"moveSheet", {"sheet", "index"}},
      {"setSheetTabColor", {"sheet", "color"}},
      {"setSheetHidden", {"sheet", "hidden", "veryHidden"}},
      {"setFreeze", {"sheet", "rows", "cols", "topRow", "leftCol"}},
      {"setSheetView", {"sheet", "patch"}},
      {"setPageBreaks", {"sheet", "axis", "breaks"}},
      {"restoreSheet", {"sheet", "name", "index", "tabColor", "format"}},
      {"pasteRange",
       {"sheet", "r0", "c0", "src", "cells", "mode", "cut", "repeatRows", "repeatCols",
        "annotations", "special"}},
      {"fillRange", {"sheet", "src", "dst", "mode"}},
      {"defineName", {"def"}},
      {"updateName", {"name", "sheet", "def"}},
      {"deleteName", {"name", "sheet"}},
      {"createNamesFromSelection", {"sheet", "r0", "c0", "r1", "c1", "edges"}},
      {"applyNames", {"sheet", "r0", "c0", "r1", "c1", "names", "ignoreRelative"}},
      {"pasteNameList", {"sheet", "row", "col"}},
      {"restoreNames", {"names"}},
      {"setCalcOptions", {"options"}},
      {"calculateSheet", {"sheet"}},
      {"addCfRule", {"sheet", "rule"}},
      {"updateCfRule", {"sheet", "rule"}},
      {"removeCfRule", {"sheet", "id"}},
      {"setValidation", {"sheet", "validation"}},
      {"removeValidation", {"sheet", "range"}},
      {"restoreCfRules", {"sheet", "rules"}},
      {"restoreValidations", {"sheet", "validations"}},
      {"protectSheet", {"sheet", "options", "password", "salt"}},
      {"unprotectSheet", {"sheet", "password"}},
      {"protectWorkbook", {"structure", "windows", "password", "salt"}},
      {"unprotectWorkbook", {"password"}},
      {"restoreSheetProtection", {"sheet", "protection"}},
      {"restoreWorkbookProtection", {"protection"}},
      {"addChart", {"sheet", "anchor", "chart", "id", "name"}},
      {"updateChart", {"sheet", "id", "chart"}},
      {"setChartAnchor", {"sheet", "id", "anchor"}},
      {"setChartSeries", {"sheet", "id", "series", "categories"}},
      {"setChartSheet", {"sheet", "chartSheet"}},
      {"restoreCharts", {"sheet", "charts"}},
      {"setNote", {"sheet", "row", "col", "text", "author", "visible", "bounds"}},
      {"deleteNote", {"sheet", "r0", "c0", "r1", "c1"}},
      {"showHideNote", {"sheet", "row", "col", "visible"}},
      {"convertNotesToComments", {"sheet", "author", "date"}},
      {"addComment", {"sheet", "row", "col", "text", "author", "date"}},
      {"replyComment", {"sheet", "row", "col", "text", "author", "date"}},
      {"editComment", {"sheet", "row", "col", "id", "text"}},
      {"deleteReply", {"sheet", "row", "col", "id"}},
      {"deleteThread", {"sheet", "r0", "c0", "r1", "c1"}},
      {"resolveThread", {"sheet", "row", "col", "resolved"}},
      {"setUser", {"name", "initials"}},
      {"setHyperlink", {"sheet", "r0", "c0", "r1", "c1", "target", "tooltip", "text"}},
      {"removeHyperlink", {"sheet", "r0", "c0", "r1", "c1"}},
      {"restoreAnnotations", {"sheet", "notes", "threads", "hyperlinks"}},
      {"restorePersons", {"persons"}},
      {"createPivot", {"source", "target", "fields"}},
      {"updatePivot", {"id", "patch"}},
      {"refreshPivot", {"id"}},
      {"deletePivot", {"id"}},
      {"movePivot", {"id", "target"}},
      {"expandCollapse", {"id", "field", "item", "collapsed"}},
      {"setPageFilter", {"id", "field", "selected"}},
      {"changePivotSource", {"id", "source"}},
      {"showPivotDetails", {"id", "row", "col"}},
      {"groupPivotField", {"id", "field", "group"}},
      {"ungroupPivotField", {"id", "field", "items"}},
      {"setCalculatedField", {"id", "field", "name", "formula"}},
      {"setCalculatedItem", {"id", "field", "item", "name", "formula"}},
      {"showReportFilterPages", {"id", "field"}},
      {"restorePivots", {"caches", "sheets"}},
      {"insertPivotChart", {"sheet", "pivot", "anchor", "chart"}},
      {"removeChart", {"sheet", "id"}},
      {"addPicture", {"sheet", "picture"}},
      {"setPictureAnchor", {"sheet", "id", "anchor"}},
      {"removePicture", {"sheet", "id"}},
      {"setPictureFormat", {"sheet", "id", "format"}},
      {"reorderPicture", {"sheet", "id", "to"}},
      {"restorePictures", {"sheet", "pictures"}},
      {"setSparklineGroups", {"sheet", "groups"}},
      {"sortRange",
       {"sheet", "r0", "c0", "r1", "c1", "keys", "hasHeader", "caseSensitive", "columns"}},
      {"sortSheetByColumn", {"sheet", "row", "col", "ascending"}},
      {"setAutoFilter", {"sheet", "range"}},
      {"setFilterColumn", {"sheet", "col", "filter"}},
      {"clearFilters", {"sheet"}},
      {"reapplyFilter", {"sheet"}},
      {"restoreFilterState", {"sheet", "autoFilter", "sortState"}},
      {"createTable", {"sheet", "r0", "c0", "r1", "c1", "hasHeaders", "style"}},
      {"renameTable", {"id", "name"}},
      {"setTableStyle", {"id", "style", "look"}},
      {"setTableOptions", {"id", "headerRow", "totalsRow", "filterButton"}},
      {"setTotalsFunction", {"id", "col", "totals"}},
      {"resizeTable", {"id", "r0", "c0", "r1", "c1"}},
      {"convertToRange", {"id", "formats"}},
      {"insertTableRows", {"id", "at", "count"}},
      {"deleteTableRows", {"id", "at", "count"}},
      {"insertTableCols", {"id", "at", "count"}},
      {"deleteTableCols", {"id", "at", "count"}},
      {"setTableFilter", {"id", "col", "filter"}},
      {"restoreTables", {"sheet", "tables"}},
      {"renameTableColumn", {"id", "index", "name"}},
      {"insertSlicers", {"sheet", "sources", "anchor"}},
      {"setSlicerSelection", {"cache", "selected"}},
      {"updateSlicer", {"id", "patch"}},
      {"deleteSlicer", {"id"}},
      {"setSlicerConnections", {"cache", "pivots"}},
      {"restoreSlicers", {"caches", "sheets"}},
      {"groupOutline", {"sheet", "axis", "i0", "i1", "ungroup"}},
      {"setOutlineCollapsed", {"sheet", "axis", "index", "collapsed"}},
      {"showOutlineLevel", {"sheet", "axis", "level"}},
      {"clearOutline", {"sheet", "axis"}},
      {"setOutlineProps", {"sheet", "props"}},
      {"autoOutline", {"sheet", "r0", "c0", "r1", "c1"}},
      {"removeDuplicates", {"sheet", "r0", "c0", "r1", "c1", "columns", "hasHeader"}},
      {"textToColumns", {"sheet", "r0", "c0", "r1", "options", "dest"}},
      {"consolidate", {"sheet", "row", "col", "function", "sources", "topRow", "leftCol", "links"}},
      {"flashFill", {"sheet", "col", "cells", "pattern"}},
      {"subtotal",
       {"sheet", "r0", "c0", "r1", "c1", "groupBy", "function", "columns", "replace",
        "summaryBelow"}},
      {"removeSubtotals", {"sheet", "r0", "c0", "r1", "c1"}},
  };
  // Collects the declared keys of each kind under its tag, in declaration order. This is the
  // second source that the handwritten lists are held against: a field renamed or moved in the
  // declaration shows up here without any text being read.
  std::map<std::string_view, std::vector<std::string>> declared;
  for (const KindShape& kind : command_shapes()) {
    for (const json::ShapeField& field : kind.shape.fields)
      declared[kind.tag].push_back(field.key);
  }
  for (const auto& [tag, keys] : orders) {
    SCOPED_TRACE(tag);
    // For a tag that no shape declares, the subscript adds an empty vector instead of failing. The
    // size check below then reports it, since every list above has at least one key.
    const std::vector<std::string>& fields = declared[tag];
    // Must come before the comparison below, which is given only the start of the declared fields
    // and would read past their end if there were fewer of them than keys. More fields than keys
    // is allowed, for those that have no position.
    ASSERT_GE(fields.size(), keys.size());
    EXPECT_TRUE(std::equal(keys.begin(), keys.end(), fields.begin()));
    // An entry whose tag has no sample makes this lookup throw, which GoogleTest reports as a
    // failure of the test and which ends the loop.
    const std::string_view sample = kSamples.at(tag);
    // The command of the full sample, with fields that have no position included. It is used
    // further down to check the order of the written keys, not for the comparison with the array.
    auto object = read(sample);
    ASSERT_TRUE(object) << object.error().text();
    // Built from the listed keys only, so that it carries exactly what the array form can carry.
    // Comparing the array with the full sample would fail for protectSheet, whose currentPassword
    // has no place in the array.
    auto positional_keys = read(form_of(tag, sample, keys, false));
    ASSERT_TRUE(positional_keys) << positional_keys.error().text();
    const std::string array = form_of(tag, sample, keys, true);
    auto positional = read(array);
    ASSERT_TRUE(positional) << array << ": " << positional.error().text();
    // Two neighbouring fields of the same type, such as r0 and c0, could be swapped in the array
    // form and still read without an error. Only comparing the commands shows it, and only where
    // the sample gives the two fields different values.
    EXPECT_EQ(*positional, *positional_keys) << array;
    // Cuts off the closing bracket and adds one more value, so ["insertRows",0,2,3] becomes
    // ["insertRows",0,2,3,null]. The read must fail even though the extra value is only null. This
    // also proves that a list names all positions: were one left out, the added null would land on
    // it and might be accepted.
    EXPECT_FALSE(read(array.substr(0, array.size() - 1) + ",null]")) << array;
    // The writer puts "type" first, then the keys it writes in the declared order.
    auto text = json::parse(written(*object));
    // Parsing the written text again gives its members in the order they stand in the text, which
    // a comparison of commands cannot show.
    ASSERT_TRUE(text);
    std::vector<std::string> written_keys, in_order;
    for (const json::Member& member : text->root().members())
      written_keys.emplace_back(member.key);
    // Needed before the lines below, which take the first key and step past it. On an empty list
    // both would be undefined behaviour.
    ASSERT_FALSE(written_keys.empty());
    EXPECT_EQ(written_keys.front(), "type");
    // Builds the expected order by walking the declared fields and keeping those that were
    // written. The writer may leave out optional fields, so the full declaration cannot be
    // compared directly.
    for (const std::string& field : fields) {
      if (std::ranges::find(written_keys, field) != written_keys.end()) in_order.push_back(field);
    }
    // The comparison fails for a wrong order and also for a written key that is not declared,
    // because that key has no counterpart in the expected list. For a command with sheet, at and
    // count, both sides are those three keys once "type" is skipped.
    EXPECT_EQ(std::vector<std::string>(written_keys.begin() + 1, written_keys.end()), in_order);
  }
  // A paste's array may end after its ninth value; the page's "fromSource" is read by its key.
  auto short_paste =
      read(R"(["pasteRange",0,4,2,{"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},[],"all",false,1,1])");
  // The nine values after the tag run from sheet to repeatCols, which leaves out annotations and
  // special, the last two positions. Other kinds are stricter about a short array: setChartSeries
  // without its categories is refused in a test below.
  ASSERT_TRUE(short_paste) << short_paste.error().text();
  // Taking the payload by type throws if the text was read as another kind, so this line checks
  // the kind as well.
  const auto& paste = std::get<commands::PasteRange>(short_paste->payload);
  // All three fields that the array did not give must be off or empty, not left at some other
  // default.
  EXPECT_FALSE(paste.annotations || paste.special || paste.from_source);
  // Here fromSource comes before the keys that have positions, which shows that the place of a key
  // in an object does not matter. The source block is given as an array in the order sheet, r0,
  // c0, r1, c1, so nested records take the positional form as well.
  auto from_source = read(R"({"type":"pasteRange","fromSource":true,"sheet":0,"r0":4,"c0":2,)"
                          R"("src":[0,0,0,1,1],"cells":[],"mode":"all","cut":false,)"
                          R"("repeatRows":1,"repeatCols":1})");
  ASSERT_TRUE(from_source) << from_source.error().text();
  // Reading without an error is not enough here. Unknown keys are skipped in silence, so a key the
  // reader did not know would pass the check above and leave the flag off.
  EXPECT_TRUE(std::get<commands::PasteRange>(from_source->payload).from_source);
}

// These are macros because the compiler joins neighbouring string literals, which it cannot do
// with named constants. Each case can thus splice the anchor or the chart into the middle of its
// raw string. Both are undefined again after the last test that uses them.
#define ANCHOR R"({"type":"absolute","x":0,"y":0,"width":1,"height":1})"
#define PIE R"({"kind":{"type":"pie"}})"

// An optional id or name may be null or, at the end of an array, left out. Keys match by exact
// case, so "Sheet" is skipped like any other unknown key, even with a nested value, and sheet
// still reads as 0.
TEST(CommandDescriptors, ChartPayloadsReadTheirOptionalAndPositionalForms) {
  // The second case uses 4294967295, the largest value a u32 can hold, and its array stops after
  // the id 3, which leaves the name unset. In the last case the anchor's "type" follows its other
  // members, so the reader cannot depend on meeting it first. The expected points there list
  // column, column offset, row and row offset; the offsets are absent from the text and read as 0.
  const std::pair<std::string_view, NorvaCommand> cases[] = {
      {R"({"type":"addChart","sheet":0,"anchor":)" ANCHOR R"(,"chart":)" PIE R"(,"id":null,"name":null})",
       {commands::AddChart{0, model::AbsoluteAnchor{0, 0, 1, 1}, {}, std::nullopt, std::nullopt}}},
      {R"(["addChart",4294967295,)" ANCHOR "," PIE ",3]",
       {commands::AddChart{4294967295u, model::AbsoluteAnchor{0, 0, 1, 1}, {}, 3, std::nullopt}}},
      {R"({"type":"setChartSeries","sheet":0,"id":1,"series":[],"categories":null})",
       {commands::SetChartSeries{0, 1, {}, std::nullopt}}},
      {R"(["setChartSeries",0,1,[],null])", {commands::SetChartSeries{0, 1, {}, std::nullopt}}},
      {R"({"type":"removeChart","Sheet":5,"sheet":0,"id":3,"extra":{"deep":[1]}})",
       {commands::RemoveChart{0, 3}}},
      {R"({"type":"setChartAnchor","sheet":0,"id":2,"name":"x","anchor":{"from":{"col":0,"row":0},)"
       R"("to":{"col":4,"row":10},"type":"twoCell"}})",
       {commands::SetChartAnchor{0, 2, model::TwoCellAnchor{{0, 0, 0, 0}, {4, 0, 10, 0}}}}},
  };
  // The expected AddChart commands above are written with a default chart. The pie chart that
  // their texts carry is made once here and filled in inside the loop.
  model::Chart pie;
  pie.kind = coremodel::PieChart{};
  for (const auto& [text, expected] : cases) {
    auto command = read(text);
    ASSERT_TRUE(command) << text << ": " << command.error().text();
    // A copy is needed because the cases are const and the chart is set on the expected command
    // before comparing.
    NorvaCommand want = expected;
    // Only AddChart carries a chart in this table. For the other payloads get_if gives null and
    // the expected command is compared unchanged.
    if (auto* add = std::get_if<commands::AddChart>(&want.payload)) add->chart = pie;
    EXPECT_EQ(*command, want) << text;
  }
}

TEST(CommandDescriptors, ChartPayloadsRefuseWhatTheyCannotRead) {
  // Numbers are taken strictly: 1.0, "0" and null are all refused for a u32, and so are -1 and
  // 4294967296, one past the largest value. Lengths count the values after the tag, so
  // ["removeChart",0] has length 1. When several fields are missing, the first in declared order
  // is named, which is why an addChart without anchor and chart reports the anchor. Leaving out
  // colOffset is fine, but giving it as null is an error. An array for setChartSeries must include
  // its categories, if only as null.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":"addChart","sheet":0,"chart":)" PIE "}", "missing field `anchor`"},
      {R"({"type":"addChart","sheet":0})", "missing field `anchor`"},
      {R"({"type":"addChart","sheet":0,"sheet":0,"anchor":)" ANCHOR R"(,"chart":)" PIE "}",
       "duplicate field `sheet`"},
      {R"({"type":"removeChart","sheet":-1,"id":0})", "invalid value: integer `-1`, expected u32"},
      {R"({"type":"removeChart","sheet":4294967296,"id":0})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"removeChart","sheet":1.0,"id":0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"type":"removeChart","sheet":"0","id":0})", "invalid type: string \"0\", expected u32"},
      {R"({"type":"removeChart","sheet":null,"id":0})", "invalid type: null, expected u32"},
      {R"({"type":"removeChart","Sheet":0,"id":0})", "missing field `sheet`"},
      {R"(["removeChart",0])", "invalid length 1"},
      {R"(["removeChart",0,3,4])", "invalid length 3, expected fewer elements in array"},
      {R"(["addChart",0,)" ANCHOR "," PIE R"(,1,"n",6])", "invalid length 6, expected fewer elements in array"},
      {R"({"type":"setChartSeries","sheet":0,"id":1,"series":null})", "invalid type: null, expected a sequence"},
      {R"(["setChartSeries",0,1,[]])", "invalid length 3"},
      {R"({"type":"setChartSheet","sheet":0,"chartSheet":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"type":"setChartSheet","sheet":0,"chartSheet":"true"})", "expected a boolean"},
      {R"({"type":"insertPivotChart","sheet":0,"anchor":)" ANCHOR R"(,"chart":)" PIE "}", "missing field `pivot`"},
      {R"({"type":"updateChart","sheet":0,"id":1,"chart":null})", "invalid type: null"},
      {R"({"type":"updateChart","sheet":0,"id":1,"chart":{"kind":null}})", "invalid type: null"},
      {R"({"type":"setChartAnchor","sheet":0,"id":1})", "missing field `anchor`"},
      {R"({"type":"setChartAnchor","sheet":0,"id":1,"anchor":{"type":"TwoCell"}})", "unknown variant `TwoCell`"},
      {R"({"type":"setChartAnchor","sheet":0,"id":1,"anchor":{"type":"absolute","x":0,"width":1,"height":1}})",
       "missing field `y`"},
      {R"({"type":"setChartAnchor","sheet":0,"id":1,"anchor":{"type":"oneCell","from":{"col":0,"row":0},"width":100.0,"height":1}})",
       "invalid type: floating point `100.0`, expected i64"},
      {R"({"type":"setChartAnchor","sheet":0,"id":1,"anchor":{"type":"oneCell","from":{"col":0,"row":0,"colOffset":null},"width":1,"height":1}})",
       "invalid type: null, expected i64"},
      {R"({"type":"setChartAnchor","sheet":0,"id":1,"anchor":{"type":"twoCell","from":{"col":0,"row":0},"from":{"col":0,"row":0},"to":{"col":0,"row":0}}})",
       "duplicate field `from`"},
  };
  for (const auto& [text, fault] : cases) {
    auto command = read(text);
    // Stops the test when a bad text is accepted, because the line below asks for an error that a
    // successful result does not have.
    ASSERT_FALSE(command) << text;
    // Looks for the expected words anywhere in the full error text, so a case can give just the
    // part that matters. "invalid type: null", for instance, leaves open what was expected
    // instead.
    EXPECT_NE(command.error().text().find(fault), std::string::npos)
        << text << "\n  got: " << command.error().text();
  }
}

#undef PIE
#undef ANCHOR

// The faults that matter of each pivot payload, with the reader's message.
TEST(CommandDescriptors, PivotPayloadsRefuseWhatTheyCannotRead) {
  // These texts are whole messages, so a change in wording, even in the name of an expected type,
  // fails the case. A repeated key is an error even when both values are null, as the case with
  // two formulas shows. Faults inside nested records are reported in the same words as those of
  // the command itself: a sheet entry without its number gives the same message as a command
  // without one.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":"createPivot","source":{"kind":"name","name":"T"},"target":{"kind":"newSheet"}})",
       "missing field `fields`"},
      {R"({"type":"createPivot","source":{"kind":"name","name":"T"},"target":{"kind":"newSheet"},"fields":null})",
       "invalid type: null, expected struct PivotFields"},
      {R"({"type":"createPivot","source":{"kind":"name","name":"T"},"target":"newSheet","fields":{}})",
       "invalid type: string \"newSheet\", expected internally tagged enum PivotTarget"},
      {R"({"type":"updatePivot","patch":{}})", "missing field `id`"},
      {R"({"type":"deletePivot"})", "missing field `id`"},
      {R"({"type":"refreshPivot","id":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"type":"refreshPivot","id":"1"})", "invalid type: string \"1\", expected u32"},
      {R"({"type":"movePivot","id":1.0,"target":{"kind":"newSheet"}})",
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"type":"expandCollapse","id":1,"field":0,"collapsed":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"type":"expandCollapse"})", "missing field `id`"},
      {R"({"type":"changePivotSource","id":1})", "missing field `source`"},
      {R"({"type":"changePivotSource","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3}})",
       "missing field `id`"},
      {R"({"type":"showPivotDetails","id":1,"row":5})", "missing field `col`"},
      {R"({"type":"groupPivotField","id":1,"field":2})", "missing field `group`"},
      {R"({"type":"groupPivotField","id":1})", "missing field `field`"},
      {R"({"type":"groupPivotField","id":1,"field":2.0,"group":{"kind":"items","items":[]}})",
       "invalid type: floating point `2.0`, expected u32"},
      {R"({"type":"setCalculatedField","id":1,"field":4})", "missing field `name`"},
      {R"({"type":"setCalculatedField","id":1,"name":"x","formula":null,"formula":null})",
       "duplicate field `formula`"},
      {R"({"type":"setCalculatedItem","id":1,"name":"x"})", "missing field `field`"},
      {R"({"type":"restorePivots","caches":[]})", "missing field `sheets`"},
      {R"({"type":"restorePivots"})", "missing field `caches`"},
      {R"({"type":"restorePivots","caches":[],"sheets":[{"pivots":[]}]})", "missing field `sheet`"},
      {R"({"type":"restorePivots","caches":[],"sheets":[{"sheet":1,"pivots":null}]})",
       "invalid type: null, expected a sequence"},
  };
  for (const auto& [text, fault] : cases) {
    auto command = read(text);
    ASSERT_FALSE(command) << text;
    // Compares the bare message and not the full text used for the chart cases, so the match has
    // to be exact.
    EXPECT_EQ(command.error().message, fault) << text;
  }
  // Optional keys given as null read like absent ones; a selection is a set.
  auto all = read(R"({"type":"setPageFilter","id":1,"field":0,"selected":null,"x":1})");
  ASSERT_TRUE(all) << all.error().text();
  // Writing the command back shows how it was understood. The selection is left out altogether
  // instead of being written as null or as an empty list, so that no selection stays distinct from
  // a list of chosen items.
  EXPECT_EQ(written(*all), R"({"type":"setPageFilter","id":1,"field":0})");
  // The chosen items are given out of order and with a repeat. They come back as 0 and 2, sorted
  // and each once, so two requests that choose the same items give equal commands.
  auto some = read(R"({"type":"setPageFilter","id":1,"field":0,"selected":[2,0,2]})");
  ASSERT_TRUE(some);
  EXPECT_EQ(written(*some), R"({"type":"setPageFilter","id":1,"field":0,"selected":[0,2]})");
  // The id of refreshPivot is optional, unlike that of deletePivot, which is refused above when it
  // is missing. Null counts as absent and is not written back. Only null is let through this way:
  // the cases above show that -1 and "1" are still errors for this command.
  auto refresh = read(R"({"type":"refreshPivot","id":null})");
  ASSERT_TRUE(refresh);
  EXPECT_EQ(written(*refresh), R"({"type":"refreshPivot"})");
}

}  // namespace
}  // namespace norva::core
