no bom
