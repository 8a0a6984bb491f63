"""Prints what a workbook holds as openpyxl reads it, for the workbook test."""
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.active
print("sheets:", book.sheetnames)
print("frozen:", sheet.freeze_panes)
for number, row in enumerate(sheet.iter_rows(values_only=True), start=1):
    print(f"row {number}:", list(row))
print("date format:", sheet.cell(row=2, column=3).number_format)
print("widths:", [round(sheet.column_dimensions[c.column_letter].width) for c in sheet[1]])
