<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>Zentrova</name>
    <message>
        <source>位图文件(*.bmp)|*.bmp|</source>
        <translation>Bitmap files (*.bmp)|*.bmp|</translation>
    </message>
    <message>
        <source>PNG文件(*.png)|*.png|</source>
        <translation>PNG files (*.png)|*.png|</translation>
    </message>
    <message>
        <source>JPG文件(*.jpg)|*.jpg|</source>
        <translation>JPG files (*.jpg)|*.jpg|</translation>
    </message>
    <message>
        <source>三国群英传SHP文件(*.shp)|*.shp|</source>
        <translation>Heroes of the Three Kingdoms SHP files (*.shp)|*.shp|</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>导出失败!</source>
        <translation>Export failed!</translation>
    </message>
    <message>
        <source>MNG文件(*.mng)|*.mng|</source>
        <translation>MNG files (*.mng)|*.mng|</translation>
    </message>
    <message>
        <source>Output Frame(%u/%u)...</source>
        <translation>Output Frame(%u/%u)...</translation>
    </message>
    <message>
        <source>命名规则不能为空</source>
        <translation>The naming rule must not be empty</translation>
    </message>
    <message>
        <source>无效的序号最小长度</source>
        <translation>Invalid minimum number length</translation>
    </message>
    <message>
        <source>解包</source>
        <translation>Extract</translation>
    </message>
    <message>
        <source>数据包中不包含任何文件!</source>
        <translation>The package contains no files!</translation>
    </message>
    <message>
        <source>Zentrova:%s%s%d/%d</source>
        <translation>Zentrova:%s%s%d/%d</translation>
    </message>
    <message>
        <source>Zentrova:%s%s%d(%d/%d)/%d</source>
        <translation>Zentrova:%s%s%d(%d/%d)/%d</translation>
    </message>
    <message>
        <source>%d * %d * %d BPP, loaded in %.3lfs</source>
        <translation>%d * %d * %d BPP, loaded in %.3lfs</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>文件只读，无法完成请求的操作。导入需要写权限，请先去除文件的只读属性</source>
        <translation>The file is read-only, so the operation cannot be done. Importing needs write access; please remove the read-only attribute of the file first.</translation>
    </message>
    <message>
        <source>GIF文件(*.gif)|*.gif|</source>
        <translation>GIF files (*.gif)|*.gif|</translation>
    </message>
    <message>
        <source>该图片不允许替换</source>
        <translation>This picture cannot be replaced</translation>
    </message>
    <message>
        <source>保存失败!</source>
        <translation>Saving failed!</translation>
    </message>
    <message>
        <source>Zentrova 3.0 beta (Build 719) by Ostrel</source>
        <translation>Zentrova 3.0 beta (Build 719) by Ostrel</translation>
    </message>
    <message>
        <source>打开文件...</source>
        <translation>Open File...</translation>
    </message>
    <message>
        <source>打开任意图片或数据文件，按内容识别格式</source>
        <translation>Open any picture or data file; the format is recognised by its content</translation>
    </message>
    <message>
        <source>打开文件夹...</source>
        <translation>Open Folder...</translation>
    </message>
    <message>
        <source>列出文件夹中的全部文件，按内容识别格式</source>
        <translation>List every file of a folder; formats are recognised by content</translation>
    </message>
    <message>
        <source>关闭(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>关闭文件</source>
        <translation>Close the file</translation>
    </message>
    <message>
        <source>更改游戏路径...</source>
        <translation>Change Game Folder...</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>+1</source>
        <translation>+1</translation>
    </message>
    <message>
        <source>浏览下一张图片</source>
        <translation>Show the next picture</translation>
    </message>
    <message>
        <source>+10</source>
        <translation>+10</translation>
    </message>
    <message>
        <source>浏览下十张图片</source>
        <translation>Show the picture ten ahead</translation>
    </message>
    <message>
        <source>+100</source>
        <translation>+100</translation>
    </message>
    <message>
        <source>浏览下百张图片</source>
        <translation>Show the picture a hundred ahead</translation>
    </message>
    <message>
        <source>-1</source>
        <translation>-1</translation>
    </message>
    <message>
        <source>浏览上一张图片</source>
        <translation>Show the previous picture</translation>
    </message>
    <message>
        <source>-10</source>
        <translation>-10</translation>
    </message>
    <message>
        <source>浏览上十张图片</source>
        <translation>Show the picture ten back</translation>
    </message>
    <message>
        <source>-100</source>
        <translation>-100</translation>
    </message>
    <message>
        <source>浏览上百张图片</source>
        <translation>Show the picture a hundred back</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>浏览第一张图片</source>
        <translation>Show the first picture</translation>
    </message>
    <message>
        <source>End</source>
        <translation>End</translation>
    </message>
    <message>
        <source>浏览最后一张图片</source>
        <translation>Show the last picture</translation>
    </message>
    <message>
        <source>转到图片...</source>
        <translation>Go to Picture...</translation>
    </message>
    <message>
        <source>浏览指定图片</source>
        <translation>Show a picture by its number</translation>
    </message>
    <message>
        <source>NextFrame</source>
        <translation>NextFrame</translation>
    </message>
    <message>
        <source>浏览下一帧图片</source>
        <translation>Show the next frame</translation>
    </message>
    <message>
        <source>PrevFrame</source>
        <translation>PrevFrame</translation>
    </message>
    <message>
        <source>浏览上一帧图片</source>
        <translation>Show the previous frame</translation>
    </message>
    <message>
        <source>NextFrame10</source>
        <translation>NextFrame10</translation>
    </message>
    <message>
        <source>浏览下十帧图片</source>
        <translation>Show the frame ten ahead</translation>
    </message>
    <message>
        <source>PrevFrame10</source>
        <translation>PrevFrame10</translation>
    </message>
    <message>
        <source>浏览上十帧图片</source>
        <translation>Show the frame ten back</translation>
    </message>
    <message>
        <source>NextFrame100</source>
        <translation>NextFrame100</translation>
    </message>
    <message>
        <source>浏览下百帧图片</source>
        <translation>Show the frame a hundred ahead</translation>
    </message>
    <message>
        <source>PrevFrame100</source>
        <translation>PrevFrame100</translation>
    </message>
    <message>
        <source>浏览上百帧图片</source>
        <translation>Show the frame a hundred back</translation>
    </message>
    <message>
        <source>第一帧</source>
        <translation>First Frame</translation>
    </message>
    <message>
        <source>浏览第一帧图片</source>
        <translation>Show the first frame</translation>
    </message>
    <message>
        <source>最后一帧</source>
        <translation>Last Frame</translation>
    </message>
    <message>
        <source>浏览最后一帧图片</source>
        <translation>Show the last frame</translation>
    </message>
    <message>
        <source>转到帧...</source>
        <translation>Go to Frame...</translation>
    </message>
    <message>
        <source>浏览指定帧</source>
        <translation>Show a frame by its number</translation>
    </message>
    <message>
        <source>查找(&amp;F)...</source>
        <translation>&amp;Find...</translation>
    </message>
    <message>
        <source>查找下一个(&amp;N)</source>
        <translation>Find &amp;Next</translation>
    </message>
    <message>
        <source>导入(&amp;I)...</source>
        <translation>&amp;Import...</translation>
    </message>
    <message>
        <source>替换当前图片</source>
        <translation>Replace the current picture</translation>
    </message>
    <message>
        <source>还原(&amp;R)</source>
        <translation>&amp;Revert</translation>
    </message>
    <message>
        <source>取消替换当前图片</source>
        <translation>Drop the replacement of the current picture</translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>更新文件</source>
        <translation>Write the replacements into the file</translation>
    </message>
    <message>
        <source>当前帧(&amp;F)</source>
        <translation>Current &amp;Frame</translation>
    </message>
    <message>
        <source>导出当前帧</source>
        <translation>Export the current frame</translation>
    </message>
    <message>
        <source>当前图片(&amp;P)</source>
        <translation>Current &amp;Picture</translation>
    </message>
    <message>
        <source>导出当前图片</source>
        <translation>Export the current picture</translation>
    </message>
    <message>
        <source>全部图片(&amp;A)</source>
        <translation>&amp;All Pictures</translation>
    </message>
    <message>
        <source>导出所有图片（包括所有帧）</source>
        <translation>Export all pictures (with all their frames)</translation>
    </message>
    <message>
        <source>高级...</source>
        <translation>Advanced...</translation>
    </message>
    <message>
        <source>多文件导出...</source>
        <translation>Export Several Files...</translation>
    </message>
    <message>
        <source>解包...</source>
        <translation>Extract...</translation>
    </message>
    <message>
        <source>将当前文件解压到指定目录</source>
        <translation>Extract the current file into a folder</translation>
    </message>
    <message>
        <source>批量解包...</source>
        <translation>Batch Extract...</translation>
    </message>
    <message>
        <source>拼接图像...</source>
        <translation>Join Images...</translation>
    </message>
    <message>
        <source>分割图像...</source>
        <translation>Split Image...</translation>
    </message>
    <message>
        <source>工具栏(&amp;T)</source>
        <translation>&amp;Toolbar</translation>
    </message>
    <message>
        <source>状态栏(&amp;S)</source>
        <translation>&amp;Status Bar</translation>
    </message>
    <message>
        <source>属性窗口(&amp;P)</source>
        <translation>&amp;Properties Window</translation>
    </message>
    <message>
        <source>显示属性窗口</source>
        <translation>Show the properties window</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>放大显示图片</source>
        <translation>Show the picture larger</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>缩小显示图片</source>
        <translation>Show the picture smaller</translation>
    </message>
    <message>
        <source>原始大小</source>
        <translation>Actual Size</translation>
    </message>
    <message>
        <source>按原始大小显示图片</source>
        <translation>Show the picture at its actual size</translation>
    </message>
    <message>
        <source>适应窗口</source>
        <translation>Fit to Window</translation>
    </message>
    <message>
        <source>缩放图片以适应窗口</source>
        <translation>Scale the picture to fit the window</translation>
    </message>
    <message>
        <source>棋盘格背景</source>
        <translation>Checkerboard Background</translation>
    </message>
    <message>
        <source>在棋盘格上显示透明区域</source>
        <translation>Show transparent areas on a checkerboard</translation>
    </message>
    <message>
        <source>快捷键(A)...</source>
        <translation>Shortcut Keys(A)...</translation>
    </message>
    <message>
        <source>设置...</source>
        <translation>Settings...</translation>
    </message>
    <message>
        <source>关于 Zentrova(&amp;A)...</source>
        <translation>&amp;About Zentrova...</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>浏览(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>搜索(&amp;S)</source>
        <translation>&amp;Search</translation>
    </message>
    <message>
        <source>导入(&amp;I)</source>
        <translation>&amp;Import</translation>
    </message>
    <message>
        <source>导出(&amp;E)</source>
        <translation>&amp;Export</translation>
    </message>
    <message>
        <source>(&amp;A)ddon</source>
        <translation>(&amp;A)ddon</translation>
    </message>
    <message>
        <source>压缩包操作</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>查看(&amp;W)</source>
        <translation>&amp;Window</translation>
    </message>
    <message>
        <source>选项(&amp;O)</source>
        <translation>&amp;Options</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>所有文件(*.*)|*.*|</source>
        <translation>All files (*.*)|*.*|</translation>
    </message>
    <message>
        <source>打开文件夹</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>替换尚未保存,现在要保存吗？</source>
        <translation>The replacements have not been saved. Save them now?</translation>
    </message>
    <message>
        <source>请选择游戏路径</source>
        <translation>Please choose the game folder</translation>
    </message>
    <message>
        <source>正在读取文件头信息, 请耐心等待...</source>
        <translation>Reading the file headers, please wait...</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>搜索项未找到</source>
        <translation>The search text was not found</translation>
    </message>
    <message>
        <source>关于 Zentrova</source>
        <translation>About Zentrova</translation>
    </message>
    <message>
        <source>Created by Ostrel</source>
        <translation>Created by Ostrel</translation>
    </message>
    <message>
        <source>Download:</source>
        <translation>Download:</translation>
    </message>
    <message>
        <source>Feedback:</source>
        <translation>Feedback:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>设置快捷键</source>
        <translation>Set Shortcut Keys</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>Shortcut key</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>无效的快捷键!</source>
        <translation>Invalid shortcut key!</translation>
    </message>
    <message>
        <source>请输入一个介于 %1 和 %2 之间的整数。</source>
        <translation>Please enter a whole number from %1 to %2.</translation>
    </message>
    <message>
        <source>请输入一个整数。</source>
        <translation>Please enter a whole number.</translation>
    </message>
    <message>
        <source>模糊查询</source>
        <translation>Fuzzy match</translation>
    </message>
    <message>
        <source>区分大小写</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>正则表达式</source>
        <translation>Regular expression</translation>
    </message>
    <message>
        <source>请选择导出路径</source>
        <translation>Please choose the export folder</translation>
    </message>
    <message>
        <source>图片显示</source>
        <translation>Picture display</translation>
    </message>
    <message>
        <source>背景色:</source>
        <translation>Background colour:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>显示alpha通道</source>
        <translation>Show the alpha channel</translation>
    </message>
    <message>
        <source>以棋盘格显示透明区域</source>
        <translation>Show transparent areas on a checkerboard</translation>
    </message>
    <message>
        <source>注：下次加载图片时生效</source>
        <translation>Note: takes effect when the next picture is loaded</translation>
    </message>
    <message>
        <source>图片导出</source>
        <translation>Picture export</translation>
    </message>
    <message>
        <source>默认导出格式:</source>
        <translation>Default export format:</translation>
    </message>
    <message>
        <source>0-BMP格式</source>
        <translation>0-BMP format</translation>
    </message>
    <message>
        <source>1-PNG格式</source>
        <translation>1-PNG format</translation>
    </message>
    <message>
        <source>2-MNG格式</source>
        <translation>2-MNG format</translation>
    </message>
    <message>
        <source>3-JPG格式</source>
        <translation>3-JPG format</translation>
    </message>
    <message>
        <source>4-三国群英传SHP格式</source>
        <translation>4-Heroes of the Three Kingdoms SHP format</translation>
    </message>
    <message>
        <source>输出图片偏移信息到info.txt文件</source>
        <translation>Write the picture offsets into an info.txt file</translation>
    </message>
    <message>
        <source>注：mng导出格式仅适用于带alpha通道的图片</source>
        <translation>Note: the MNG export format suits only pictures with an alpha channel</translation>
    </message>
    <message>
        <source>导出范围</source>
        <translation>Export range</translation>
    </message>
    <message>
        <source>图片范围（如：1-10,12或者ALL）</source>
        <translation>Picture range (e.g. 1-10,12 or ALL)</translation>
    </message>
    <message>
        <source>导出文件名</source>
        <translation>Export file names</translation>
    </message>
    <message>
        <source>命名规则（{$PICID}和{$FRAMEID}分别代表图片和帧序号）</source>
        <translation>Naming rule ({$PICID} and {$FRAMEID} stand for the picture and frame numbers)</translation>
    </message>
    <message>
        <source>图片序号最小长度</source>
        <translation>Minimum length of the picture number</translation>
    </message>
    <message>
        <source>帧序号最小长度</source>
        <translation>Minimum length of the frame number</translation>
    </message>
    <message>
        <source>示例：
默认命名规则为{$PICID}-{$FRAMEID}
当序号最小长度为1时，
第一幅图片的第一帧的导出文件名是1-1
当序号最小长度是2时，相应的文件名为01-01</source>
        <translation>Example:
the default naming rule is {$PICID}-{$FRAMEID}.
With a minimum number length of 1,
the first frame of the first picture is exported as 1-1;
with a minimum length of 2 the name is 01-01.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>多文件导出</source>
        <translation>Export Several Files</translation>
    </message>
    <message>
        <source>压缩包查看</source>
        <translation>Package Contents</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>替换文件名</source>
        <translation>Replacement file</translation>
    </message>
    <message>
        <source>全部导出...</source>
        <translation>Extract All...</translation>
    </message>
    <message>
        <source>替换...</source>
        <translation>Replace...</translation>
    </message>
    <message>
        <source>取消替换</source>
        <translation>Drop Replacement</translation>
    </message>
    <message>
        <source>保存替换</source>
        <translation>Save Replacements</translation>
    </message>
    <message>
        <source>全部选中</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>反向选择</source>
        <translation>Invert Selection</translation>
    </message>
    <message>
        <source>取消选择</source>
        <translation>Select None</translation>
    </message>
    <message>
        <source>一次只能替换一个文件</source>
        <translation>Only one file can be replaced at a time</translation>
    </message>
    <message>
        <source>文件无效或者长度为0</source>
        <translation>The file is invalid or empty</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>序号（1-%d）：</source>
        <translation>Number (1-%d):</translation>
    </message>
</context>
</TS>
