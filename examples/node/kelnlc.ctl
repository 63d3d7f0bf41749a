; Nodelists compiled into kelvane.ndx by kelnlc
NODELIST nodelist.350
