-- To-do note: click an item to tick it, click again to untick. The items
-- and their ticks are kept in the photo's settings; the list itself comes
-- from items.lua, and a change there is taken in, ticks kept.
photo.set_size(220, 200)

local ROW, TOP = 26, 40

-- Settings: "items" holds one item a line, each "1 " (ticked) or "0 " first.
local function load_items()
  local items = {}
  for line in (settings.get("items", "")):gmatch("[^\n]+") do
    items[#items + 1] = {done = line:sub(1, 1) == "1", text = line:sub(3)}
  end
  return items
end

local function save_items(items)
  local lines = {}
  for i, item in ipairs(items) do lines[i] = (item.done and "1 " or "0 ") .. item.text end
  settings.set("items", table.concat(lines, "\n"))
end

local items = load_items()
local list = dofile("items.lua")
local source = table.concat(list, "\n")
if settings.get("source") ~= source then
  -- items.lua changed (or this is the first start): its list, ticks kept.
  local ticked = {}
  for _, item in ipairs(items) do ticked[item.text] = item.done end
  items = {}
  for i, text in ipairs(list) do items[i] = {done = ticked[text] or false, text = text} end
  save_items(items)
  settings.set("source", source)
end
photo.set_size(220, math.max(80, TOP + #items * ROW + 12))

function on_click(x, y)
  local i = (y - TOP) // ROW + 1
  if y >= TOP and items[i] then
    items[i].done = not items[i].done
    save_items(items)
    redraw()
  end
end

function on_paint(g)
  g:rect(0, 0, g.width, g.height, {fill = "#fff3a8f2", line = "#c8b45080", radius = 6})
  g:text("To do", 14, 8, g.width - 28, 24, {size = 16, bold = true, color = "#5a4a10"})
  g:line(14, TOP - 4, g.width - 14, TOP - 4, {color = "#c8b450", width = 1})
  for i, item in ipairs(items) do
    local y = TOP + (i - 1) * ROW
    g:rect(14, y + 5, 14, 14, {line = "#7a6a20", width = 1.5, radius = 3})
    if item.done then
      g:line(16, y + 12, 20, y + 16, {color = "#2e7d32", width = 2.5})
      g:line(20, y + 16, 27, y + 6, {color = "#2e7d32", width = 2.5})
    end
    g:text(item.text, 36, y, g.width - 50, ROW,
           {size = 13, color = item.done and "#9a8a50" or "#3a300a", valign = "middle", italic = item.done})
  end
end
