#pragma once
// The model's records that requests and replies carry, under the names the protocol gives them.

#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/drawing_json.hpp"
#include "norva/model_sheet/outline.hpp"
#include "norva/model_sheet/pivot/json.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/model_sheet/sparkline_json.hpp"
#include "norva/model_sheet/textio_json.hpp"

namespace norva::core {

// The workbook snapshot schema's own records.
using ColView = model::ColView;
using RowView = model::RowView;
using SheetFormat = model::SheetFormat;
using SheetView = model::SheetView;
// The pivot schema's records.
using PivotSourceSpec = model::PivotSourceSpec;
using PivotTable = model::PivotTable;
using PivotFields = model::PivotFields;
using CacheFieldKind = model::CacheFieldKind;
using PivotSource = model::PivotSource;
using FieldGroup = model::FieldGroup;
using PivotItem = model::PivotItem;
using AutoFilter = model::AutoFilter;
using SortState = model::SortState;
// The chart object and picture schema's.
using ChartObject = model::ChartObject;
using Picture = model::Picture;
using SparklineGroupData = model::SparklineGroupData;
using OutlineProps = model::OutlineProps;
using TextImportOptions = model::TextImportOptions;
using CsvOptions = model::CsvOptions;

using IconSetName = model::IconSetName;

}  // namespace norva::core
